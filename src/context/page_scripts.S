/* The page scripts as they are in the source tree: CMake passes each file's path, and the
   assembler reads the file in. Each gets a symbol for its bytes and one for their count. */
.macro embed_text name, file
  .section .rodata.\name,"a"
  .globl \name
  .hidden \name
  .type \name, @object
\name:
  .incbin "\file"
.L\name\()_end:
  .size \name, .L\name\()_end - \name
  .balign 8
  .globl \name\()_size
  .hidden \name\()_size
  .type \name\()_size, @object
\name\()_size:
  .quad .L\name\()_end - \name
  .size \name\()_size, 8
.endm

  embed_text vlx_page_api_js, VLX_PAGE_API_JS
  embed_text vlx_dialog_api_js, VLX_DIALOG_API_JS
  .section .note.GNU-stack,"",@progbits
