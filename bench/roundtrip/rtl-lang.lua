-- Marks each block that opens in Hebrew or Arabic letters with its language, so that pandoc's
-- LaTeX sets it right to left (polyglossia) the way a writer of those scripts would.
local function lang(text)
  for _, c in utf8.codes(text) do
    if c >= 0x590 and c <= 0x5FF then return "he" end
    if c >= 0x600 and c <= 0x6FF then return "ar" end
    if (c >= 0x41 and c <= 0x5A) or (c >= 0x61 and c <= 0x7A) then return nil end
  end
  return nil
end

function Blocks(blocks)
  local out = {}
  for _, b in ipairs(blocks) do
    local l = lang(pandoc.utils.stringify(b))
    if l then
      table.insert(out, pandoc.Div({ b }, pandoc.Attr("", {}, { { "lang", l } })))
    else
      table.insert(out, b)
    end
  end
  return out
end
