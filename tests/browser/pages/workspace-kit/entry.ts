// Loaded by the workspace module tests into the app's own page: export, the OCR pass with its
// strip and badge, the switcher and the layout, for the test to wire over a state of its own.
import * as exporter from "../../../../app/ui/workspace/export";
import * as badge from "../../../../app/ui/workspace/ocr-badge";
import * as strip from "../../../../app/ui/workspace/ocr-strip";
import * as pass from "../../../../app/ui/workspace/ocr-pass";
import * as switcher from "../../../../app/ui/workspace/switcher";
import * as layout from "../../../../app/ui/workspace/layout";

Object.assign(window, { vlxKit: { exporter, badge, strip, pass, switcher, layout } });
