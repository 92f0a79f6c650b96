// The package ships no types; tests import it directly.
declare module "katex" {
  const katex: { renderToString(tex: string, options?: Record<string, unknown>): string };
  export default katex;
}
