// The page saves with a download link, as the workspace's export does. Each hand-over of a file
// (the runner's second launch) starts the next step: a second download, then the end.
var VLX_SAVES = [
  { name: "Quarterly report.md", text: "# Quarterly report\n\nSaved where the dialog said.\n" },
  { name: "Never written.md", text: "cancelled\n" },
  // The first one's name again: the dialog asks before it replaces the file.
  { name: "Quarterly report.md", text: "replaced without asking\n" },
];

function vlxSave(save) {
  var link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([save.text], { type: "text/markdown" }));
  link.download = save.name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

vlxOnLoad(async function () {
  var turn = 0;
  async function next() {
    if (turn === VLX_SAVES.length) {
      await vlxReport({ stage: "done" });
      return;
    }
    vlxSave(VLX_SAVES[turn]);
    turn += 1;
    await vlxReport({ stage: "saving", turn: turn, href: location.href });
  }
  await window.__VLX_BRIDGE__.event.listen("vlx://open-request", next);
  await next();
});
