// The two password failures the rest of the system understands, by their `code`.

export class PdfPasswordRequiredError extends Error {
  readonly code = "PASSWORD_REQUIRED";
  constructor(message = "This PDF needs a password to open.") {
    super(message);
    this.name = "PdfPasswordRequiredError";
  }
}

export class PdfPasswordIncorrectError extends Error {
  readonly code = "PASSWORD_INCORRECT";
  constructor(message = "The password for this PDF is incorrect.") {
    super(message);
    this.name = "PdfPasswordIncorrectError";
  }
}

/** The library's password failure (its class is not exported, so the name is tested): its reason (1 a password is needed, 2 the given one is wrong), or undefined. */
export function passwordReason(err: unknown): number | undefined {
  const e = err as { name?: unknown; code?: unknown } | null;
  return e?.name === "PasswordException" && typeof e.code === "number" ? e.code : undefined;
}
