export function printSamplePaper(): Promise<Uint8Array>;
