import { KEY_LENGTH, fromHex, openSealed, sealText } from "./sealed-payload";
import { parseStructured, stringifyStructured } from "./structured-json";

/** Turns procedure inputs and results into sealed hexadecimal text and back. */
export class PayloadTransformer {
  readonly #key: Uint8Array;

  /** `keyHex`: the payload key as 64 hexadecimal digits; it must equal the service's key. */
  constructor(keyHex: string) {
    // The key itself never goes into an error message.
    if (keyHex.length !== 2 * KEY_LENGTH) throw new Error("The payload key must be 64 hexadecimal digits");
    try {
      this.#key = fromHex(keyHex);
    } catch {
      throw new Error("The payload key must be 64 hexadecimal digits");
    }
  }

  getKey(): Uint8Array {
    return this.#key;
  }

  serialize(value: unknown): string {
    return sealText(this.getKey(), stringifyStructured(value));
  }

  deserialize(text: string): unknown {
    return parseStructured(openSealed(this.getKey(), text));
  }
}
