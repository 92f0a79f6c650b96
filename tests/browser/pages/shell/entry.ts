// Loaded by the page tests into the app's own page: the shell's modules and the renderer, as
// the workspace controller will call them.
import * as desktopFile from "../../../../app/ui/shell/desktop-file";
import * as toasts from "../../../../app/ui/shell/toasts";
import { renderMarkdown } from "../../../../app/ui/render/markdown";

Object.assign(window, { vlxShell: { ...desktopFile, ...toasts, renderMarkdown } });
