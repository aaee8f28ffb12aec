// A small particle player for the console's preview: it plays an effect's
// layers (or a weather preset) on a canvas of its own, so staff see an
// effect without the storefront's pet. The simulation is plain data stepped
// by time, drawn by a separate function; the pet's own renderer is richer.
// Units: velocities in canvas heights per second, upward positive, as the
// layer parameters are written; sizes in pixels at a 600-pixel-high stage.
import type { FxEffect, FxLayer, FxOpts, FxShape, Rgb, WeatherPreset } from "./effect-catalogue";

export interface Area {
  width: number;
  height: number;
}

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  g: number;
  age: number;
  life: number;
  size: number;
  colour: Rgb;
  shape: FxShape;
  alpha: number;
  angle: number;
  spin: number;
  twinkle: boolean;
  sway: number;
  swayRate: number;
  trail: boolean;
}

interface Pending {
  at: number;
  spawn: (area: Area, random: () => number) => Particle[];
}

export interface Playback {
  time: number;
  pending: Pending[];
  particles: Particle[];
  /** A white flash's strength (thunder), fading by itself. */
  flash: number;
  flashes: number[];
}

/** More than this many live particles are not spawned; a preview need not show them all. */
export const MAX_PARTICLES = 1500;

const WHITE: Rgb = [1, 1, 1];

const opt = (opts: FxOpts | undefined, name: string, fallback: number): number => {
  const value = opts?.[name];
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
};

const pair = (opts: FxOpts | undefined, name: string, fallback: [number, number]): [number, number] => {
  const value = opts?.[name];
  return Array.isArray(value) && value.length === 2 ? [Number(value[0]), Number(value[1])] : fallback;
};

const between = (random: () => number, lo: number, hi: number) => lo + (hi - lo) * random();

function pick<T>(list: readonly T[], random: () => number, fallback: T): T {
  return list[Math.floor(random() * list.length) % Math.max(1, list.length)] ?? fallback;
}

/** The particles one layer throws, at its own origin. */
export function spawnLayer(layer: FxLayer, area: Area, random: () => number = Math.random): Particle[] {
  const o = layer.opts;
  const h = area.height;
  const scale = h / 600;
  const count = layer.emitter === "streaks" ? 6 : Math.max(0, Math.round(layer.count));
  const base = (): Particle => ({
    x: 0,
    y: 0,
    vx: 0,
    vy: 0,
    g: opt(o, "g", -0.6),
    age: 0,
    life: between(random, opt(o, "lifeMin", 1.6), opt(o, "lifeMax", 2.6)),
    size: between(random, opt(o, "szMin", 4), opt(o, "szMax", 8)) * scale,
    colour: pick(layer.palette, random, WHITE),
    shape: layer.shape,
    alpha: 1,
    angle: random() * Math.PI * 2,
    spin: between(random, -1, 1) * opt(o, "rot", 0) * 6,
    twinkle: o?.tw === true,
    sway: 0,
    swayRate: 0,
    trail: false,
  });
  const out: Particle[] = [];
  const originX = between(random, 0.3, 0.7) * area.width;
  const originY = between(random, 0.3, 0.5) * h;
  for (let i = 0; i < count; i += 1) {
    const p = base();
    switch (layer.emitter) {
      case "radial": {
        const speed = between(random, opt(o, "spMin", 0.2), opt(o, "spMax", 0.7));
        const angle = random() * Math.PI * 2;
        p.x = originX;
        p.y = originY;
        p.vx = Math.cos(angle) * speed;
        p.vy = Math.sin(angle) * speed;
        break;
      }
      case "fall": {
        p.x = random() * area.width;
        p.y = -p.size - random() * h * 0.2;
        p.vy = between(random, opt(o, "vyMin", -0.3), opt(o, "vyMax", -0.6));
        p.sway = between(random, opt(o, "faMin", 0.5), opt(o, "faMax", 1.2)) * 0.04;
        p.swayRate = between(random, opt(o, "ffMin", 0.8), opt(o, "ffMax", 1.6));
        break;
      }
      case "pet": {
        // From where the pet stands: the lower right of the stage.
        p.x = area.width * 0.78 + between(random, -1, 1) * opt(o, "sx", 0.3) * h * 0.3;
        p.y = h * 0.9 - random() * opt(o, "sy", 0) * h * 0.3;
        p.vx = between(random, -1, 1) * opt(o, "vx", 0.4) * 0.5;
        p.vy = between(random, opt(o, "vyMin", 0.7), opt(o, "vyMax", 1.4));
        p.sway = between(random, opt(o, "faMin", 0), opt(o, "faMax", 0)) * 0.03;
        p.swayRate = between(random, opt(o, "ffMin", 1), opt(o, "ffMax", 2));
        break;
      }
      case "streaks": {
        p.x = between(random, 0.1, 0.9) * area.width;
        p.y = between(random, 0, 0.3) * h;
        p.vx = -between(random, 0.8, 1.2);
        p.vy = -between(random, 0.3, 0.5);
        p.g = 0;
        p.life = between(random, 0.8, 1.3);
        p.size = between(random, 2, 4) * scale;
        p.trail = true;
        break;
      }
      case "anchor": {
        const [x0, x1] = pair(o, "posXFrac", [0.5, 0.5]);
        const [y0, y1] = pair(o, "posYFrac", [0.3, 0.3]);
        const [vx0, vx1] = pair(o, "vxRange", [0, 0]);
        const [vy0, vy1] = pair(o, "vyRange", [0, 0]);
        p.x = between(random, x0, x1) * area.width;
        p.y = between(random, y0, y1) * h;
        p.vx = between(random, vx0, vx1);
        p.vy = between(random, vy0, vy1);
        p.g = opt(o, "g", 0);
        p.life = opt(o, "life", 5);
        p.size = between(random, opt(o, "szMin", 90), opt(o, "szMax", 100)) * scale * 0.5;
        p.spin = 0;
        break;
      }
    }
    out.push(p);
  }
  return out;
}

/** An effect's layers by their delays; a multi-shot effect bursts again 0.6 and 1.2 s later. */
export function playEffect(effect: FxEffect): Playback {
  const shots = effect.multiShot ? [0, 0.6, 1.2] : [0];
  const pending: Pending[] = [];
  for (const shot of shots)
    for (const layer of effect.layers)
      pending.push({
        at: shot + (layer.delay ?? 0),
        spawn: (area, random) => spawnLayer(layer, area, random),
      });
  return { time: 0, pending, particles: [], flash: 0, flashes: [] };
}

interface Motion {
  vy: [number, number];
  vx: [number, number];
  shape: FxShape;
  life: number;
}

const CLEAR_MOTION: Motion = { vy: [0.02, 0.08], vx: [-0.02, 0.02], shape: "sparkle", life: 2.5 };

/** How a condition's particles move: rain falls fast, clouds and fog drift, wind blows sideways. */
const WEATHER_MOTION: Record<string, Motion> = {
  clear: { vy: [0.02, 0.08], vx: [-0.02, 0.02], shape: "sparkle", life: 2.5 },
  clouds: { vy: [-0.01, 0.01], vx: [0.03, 0.06], shape: "circle", life: 6 },
  fog: { vy: [-0.01, 0.01], vx: [0.01, 0.03], shape: "circle", life: 6 },
  rain: { vy: [-1.4, -1.1], vx: [-0.1, -0.05], shape: "circle", life: 1.2 },
  snow: { vy: [-0.25, -0.12], vx: [-0.03, 0.03], shape: "snow", life: 6 },
  thunder: { vy: [-1.5, -1.2], vx: [-0.12, -0.06], shape: "circle", life: 1.1 },
  wind: { vy: [-0.08, 0.04], vx: [0.6, 0.9], shape: "flower", life: 3 },
};

/** A weather preset's change burst, then its ambient particles for `seconds`. */
export function playWeather(preset: WeatherPreset, seconds = 5): Playback {
  const motion = WEATHER_MOTION[preset.condition] ?? CLEAR_MOTION;
  const band =
    (b: WeatherPreset["ambient"]) =>
    (area: Area, random: () => number): Particle[] =>
      Array.from({ length: Math.round(b.count) }, () => {
        const size = between(random, b.szMin, Math.max(b.szMin, b.szMax)) * (area.height / 600);
        return {
          x: random() * area.width,
          y: motion.vy[1] < 0 ? -size - random() * area.height * 0.3 : random() * area.height,
          vx: between(random, ...motion.vx),
          vy: between(random, ...motion.vy),
          g: 0,
          age: 0,
          life: motion.life,
          size,
          colour: pick(preset.palette, random, WHITE),
          shape: motion.shape,
          alpha: b.alpha,
          angle: random() * Math.PI * 2,
          spin: 0,
          twinkle: preset.condition === "clear",
          sway: preset.condition === "snow" ? 0.03 : 0,
          swayRate: 1,
          trail: preset.condition === "rain" || preset.condition === "thunder",
        };
      });
  const pending: Pending[] = [{ at: 0, spawn: band(preset.transition) }];
  const interval = Math.max(0.05, preset.interval);
  for (let at = interval; at < seconds; at += interval) pending.push({ at, spawn: band(preset.ambient) });
  const flashes: number[] = [];
  if (preset.flash) {
    const gap = Math.max(0.8, preset.flash.cooldownMin);
    for (let at = 0.3; at < seconds; at += gap) flashes.push(at);
  }
  return { time: 0, pending, particles: [], flash: 0, flashes };
}

/** Advances the playback by `dt` seconds: spawns what is due, moves, ages and drops particles. */
export function stepPlayback(
  playback: Playback,
  dt: number,
  area: Area,
  random: () => number = Math.random,
): Playback {
  const time = playback.time + dt;
  const due = playback.pending.filter((p) => p.at <= time);
  const pending = playback.pending.filter((p) => p.at > time);
  const h = area.height;
  const particles: Particle[] = [];
  for (const p of playback.particles) {
    const age = p.age + dt;
    if (age >= p.life) continue;
    const vy = p.vy + p.g * dt;
    const swayVx = p.sway ? Math.sin(age * p.swayRate * Math.PI * 2) * p.sway : 0;
    const x = p.x + (p.vx + swayVx) * h * dt;
    const y = p.y - vy * h * dt;
    if (y > h + p.size * 4 || x < -p.size * 8 || x > area.width + p.size * 8) continue;
    particles.push({ ...p, age, vy, x, y, angle: p.angle + p.spin * dt });
  }
  for (const d of due) {
    const room = MAX_PARTICLES - particles.length;
    if (room > 0) particles.push(...d.spawn(area, random).slice(0, room));
  }
  let flash = Math.max(0, playback.flash - dt * 3);
  const flashes = playback.flashes.filter((at) => at > time);
  if (flashes.length < playback.flashes.length) flash = 0.75;
  return { time, pending, particles, flash, flashes };
}

export const isFinished = (playback: Playback): boolean =>
  playback.pending.length === 0 && playback.particles.length === 0 && playback.flashes.length === 0;

/** How opaque a particle is now: it fades in quickly and out over its last third, twinkling if asked. */
export function opacity(p: Particle): number {
  const t = p.age / p.life;
  const fadeIn = Math.min(1, p.age / 0.08);
  const fadeOut = t > 2 / 3 ? (1 - t) * 3 : 1;
  const twinkle = p.twinkle ? 0.6 + 0.4 * Math.sin(p.age * 18 + p.angle * 5) : 1;
  return Math.max(0, Math.min(1, p.alpha * fadeIn * fadeOut * twinkle));
}

const css = ([r, g, b]: Rgb, alpha: number) =>
  `rgba(${Math.round(r * 255)}, ${Math.round(g * 255)}, ${Math.round(b * 255)}, ${alpha.toFixed(3)})`;

function star(ctx: CanvasRenderingContext2D, points: number, outer: number, inner: number) {
  ctx.beginPath();
  for (let i = 0; i < points * 2; i += 1) {
    const r = i % 2 ? inner : outer;
    const a = (i * Math.PI) / points - Math.PI / 2;
    ctx.lineTo(Math.cos(a) * r, Math.sin(a) * r);
  }
  ctx.closePath();
  ctx.fill();
}

function drawShape(ctx: CanvasRenderingContext2D, shape: FxShape, r: number) {
  switch (shape) {
    case "heart":
      ctx.beginPath();
      ctx.moveTo(0, r * 0.9);
      ctx.bezierCurveTo(-r * 1.4, -r * 0.1, -r * 0.6, -r * 1.1, 0, -r * 0.35);
      ctx.bezierCurveTo(r * 0.6, -r * 1.1, r * 1.4, -r * 0.1, 0, r * 0.9);
      ctx.fill();
      break;
    case "star":
      star(ctx, 5, r, r * 0.45);
      break;
    case "sparkle":
      star(ctx, 4, r, r * 0.25);
      break;
    case "diamond":
      ctx.beginPath();
      ctx.moveTo(0, -r);
      ctx.lineTo(r * 0.6, 0);
      ctx.lineTo(0, r);
      ctx.lineTo(-r * 0.6, 0);
      ctx.closePath();
      ctx.fill();
      break;
    case "ring":
      ctx.lineWidth = Math.max(1, r * 0.3);
      ctx.beginPath();
      ctx.arc(0, 0, r * 0.8, 0, Math.PI * 2);
      ctx.stroke();
      break;
    case "snow":
      ctx.lineWidth = Math.max(1, r * 0.18);
      ctx.beginPath();
      for (let i = 0; i < 3; i += 1) {
        const a = (i * Math.PI) / 3;
        ctx.moveTo(Math.cos(a) * r, Math.sin(a) * r);
        ctx.lineTo(-Math.cos(a) * r, -Math.sin(a) * r);
      }
      ctx.stroke();
      break;
    case "flower":
      for (let i = 0; i < 5; i += 1) {
        const a = (i * Math.PI * 2) / 5;
        ctx.beginPath();
        ctx.arc(Math.cos(a) * r * 0.5, Math.sin(a) * r * 0.5, r * 0.42, 0, Math.PI * 2);
        ctx.fill();
      }
      break;
    case "moon":
      ctx.beginPath();
      ctx.arc(0, 0, r, Math.PI * 0.35, Math.PI * 1.65);
      ctx.arc(r * 0.45, 0, r * 0.8, Math.PI * 1.55, Math.PI * 0.45, true);
      ctx.closePath();
      ctx.fill();
      break;
    default:
      ctx.beginPath();
      ctx.arc(0, 0, r, 0, Math.PI * 2);
      ctx.fill();
  }
}

/** Draws one frame of the playback over a cleared canvas. */
export function drawPlayback(ctx: CanvasRenderingContext2D, playback: Playback, area: Area) {
  ctx.clearRect(0, 0, area.width, area.height);
  for (const p of playback.particles) {
    const alpha = opacity(p);
    if (alpha <= 0.01) continue;
    const colour = css(p.colour, alpha);
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    if (p.trail) {
      ctx.lineWidth = Math.max(1, p.size * 0.5);
      ctx.beginPath();
      ctx.moveTo(p.x, p.y);
      ctx.lineTo(p.x - p.vx * area.height * 0.08, p.y + p.vy * area.height * 0.08);
      ctx.stroke();
      continue;
    }
    ctx.save();
    ctx.translate(p.x, p.y);
    ctx.rotate(p.angle);
    drawShape(ctx, p.shape, p.size / 2);
    ctx.restore();
  }
  if (playback.flash > 0) {
    ctx.fillStyle = `rgba(255, 255, 255, ${(playback.flash * 0.6).toFixed(3)})`;
    ctx.fillRect(0, 0, area.width, area.height);
  }
}
