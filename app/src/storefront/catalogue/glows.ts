// The soft colour glows behind the hero, the category banner and the product header.

export const BRAND_COLOURS = ["#3b82f6", "#8b5cf6", "#ec4899", "#06b6d4", "#f59e0b"] as const;
export const GLOW_COUNT = 6;
export const GLOW_RADIUS_MIN = 100;
export const GLOW_RADIUS_MAX = 220;

export interface Glow {
  x: number;
  y: number;
  radius: number;
  colour: string;
  /** Pixels per second. */
  vx: number;
  vy: number;
}

export function createGlows(width: number, height: number, random: () => number = Math.random): Glow[] {
  return Array.from({ length: GLOW_COUNT }, (_, index) => {
    const angle = random() * Math.PI * 2;
    const speed = 6 + random() * 12;
    return {
      x: random() * width,
      y: random() * height,
      radius: GLOW_RADIUS_MIN + random() * (GLOW_RADIUS_MAX - GLOW_RADIUS_MIN),
      colour: BRAND_COLOURS[index % BRAND_COLOURS.length]!,
      vx: Math.cos(angle) * speed,
      vy: Math.sin(angle) * speed,
    };
  });
}

/** Keeps a coordinate within a quarter of the extent beyond either edge, re-entering at the other side. */
function wrap(value: number, extent: number): number {
  const margin = extent / 4;
  const span = extent + 2 * margin;
  if (span <= 0) return value;
  return ((((value + margin) % span) + span) % span) - margin;
}

export function stepGlow(glow: Glow, seconds: number, width: number, height: number): Glow {
  return {
    ...glow,
    x: wrap(glow.x + glow.vx * seconds, width),
    y: wrap(glow.y + glow.vy * seconds, height),
  };
}

/** "#rrggbb" with an alpha channel, as a canvas colour. */
export function withAlpha(hex: string, alpha: number): string {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255}, ${alpha})`;
}
