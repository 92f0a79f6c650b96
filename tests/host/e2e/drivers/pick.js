// The open dialog: a typed path answers its granted-file record, Escape answers null.
vlxOnLoad(async function () {
  await vlxReport({ stage: "picking", turn: 1 });
  var picked = await vlxSettle(vlxInvoke("pick_pdf_file"));
  var response = picked && picked.url ? await fetch(picked.url) : null;
  await vlxReport({ stage: "picked", record: picked, status: response && response.status });
  await vlxReport({ stage: "picking", turn: 2 });
  var cancelled = await vlxSettle(vlxInvoke("pick_pdf_file"));
  await vlxReport({ stage: "cancelled", answer: cancelled });
  await vlxReport({ stage: "done" });
});
