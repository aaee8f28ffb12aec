// Timings and geometry of the catalogue's animations.

/** The hero title shows letter i this long after mount. */
export function heroLetterDelayMs(index: number): number {
  return 120 + 50 * index;
}

/** When the letter-by-letter title gives way to its static styled form. */
export function heroSettleMs(letterCount: number): number {
  return heroLetterDelayMs(Math.max(0, letterCount - 1)) + 500 + 150;
}

/** Cards fade in one after another. */
export function cardFadeDelayMs(index: number): number {
  return 40 * index;
}

export const TILT_PERSPECTIVE_PX = 680;
export const TILT_MAX_DEG = 5;
export const TILT_LIFT_PX = 4;

export interface Tilt {
  /** Degrees about the horizontal axis; positive leans the top edge away. */
  rotateX: number;
  /** Degrees about the vertical axis; positive leans the right edge away. */
  rotateY: number;
  /** Pointer position in per cent of the card, for the glow. */
  glowX: number;
  glowY: number;
}

/** The card leans towards the pointer, at most TILT_MAX_DEG at its edges. */
export function tiltAt(
  pointerX: number,
  pointerY: number,
  rect: { left: number; top: number; width: number; height: number },
): Tilt {
  const clamp01 = (value: number) => Math.min(1, Math.max(0, value));
  const x = rect.width > 0 ? clamp01((pointerX - rect.left) / rect.width) : 0.5;
  const y = rect.height > 0 ? clamp01((pointerY - rect.top) / rect.height) : 0.5;
  return {
    rotateX: (0.5 - y) * 2 * TILT_MAX_DEG,
    rotateY: (x - 0.5) * 2 * TILT_MAX_DEG,
    glowX: x * 100,
    glowY: y * 100,
  };
}

export function tiltTransform(tilt: Pick<Tilt, "rotateX" | "rotateY">): string {
  return `perspective(${TILT_PERSPECTIVE_PX}px) rotateX(${tilt.rotateX.toFixed(2)}deg) rotateY(${tilt.rotateY.toFixed(2)}deg) translateY(-${TILT_LIFT_PX}px)`;
}

/**
 * The title cut into words of letters, so that the letter-by-letter reveal
 * still wraps between words (by the platform's word breaks where it has them).
 */
export function titleWords(title: string): string[][] {
  const Segmenter = (Intl as { Segmenter?: typeof Intl.Segmenter }).Segmenter;
  if (!Segmenter) return Array.from(title, (letter) => [letter]);
  return Array.from(new Segmenter(undefined, { granularity: "word" }).segment(title), ({ segment }) =>
    Array.from(segment),
  );
}
