// One Idempotency-Key per purchase attempt: pressing again after a request
// that got no answer (a timeout, a dropped connection) sends the same key with
// the same request, so the service answers the first result and charges
// nothing twice. Any answer ends the attempt; another request starts a new one.

function randomKey(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export class AttemptKeys {
  #open: { request: string; key: string } | null = null;

  /** The key for sending `request`: the open attempt's when it is the same request. */
  keyFor(request: unknown): string {
    const text = JSON.stringify(request);
    if (this.#open?.request !== text) this.#open = { request: text, key: randomKey() };
    return this.#open.key;
  }

  /** The service answered (either way): the next press is a new attempt. */
  answered(): void {
    this.#open = null;
  }
}
