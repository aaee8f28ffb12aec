// @vitest-environment node
import { describe, expect, it } from "vitest";
import { BUILTIN_EFFECTS, mergeWeather } from "./effects";
import type { FxEffect } from "./effect-catalogue";
import {
  isFinished,
  MAX_PARTICLES,
  opacity,
  playEffect,
  playWeather,
  spawnLayer,
  stepPlayback,
} from "./particles";

const area = { width: 600, height: 300 };
const fixed = () => 0.5;
const byId = (id: string) => BUILTIN_EFFECTS.find((e) => e.id === id)!;

/** A repeatable sequence spread over [0, 1). */
const seeded =
  (seed = 7) =>
  () =>
    ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;

const run = (playback: ReturnType<typeof playEffect>, seconds: number, random = fixed, dt = 0.05) => {
  let p = playback;
  for (let t = 0; t < seconds - 1e-9; t += dt) p = stepPlayback(p, dt, area, random);
  return p;
};

describe("the preview's simulation", () => {
  it("spawns each layer when its delay is due and every burst of a multi-shot effect", () => {
    const effect: FxEffect = {
      id: "t",
      name: { zh: "", en: "" },
      multiShot: true,
      layers: [
        {
          emitter: "radial",
          count: 10,
          shape: "circle",
          palette: [[1, 0, 0]],
          opts: { lifeMin: 9, lifeMax: 9, g: 0 },
        },
        {
          emitter: "fall",
          count: 5,
          shape: "snow",
          palette: [[1, 1, 1]],
          delay: 0.3,
          opts: { lifeMin: 9, lifeMax: 9, g: 0, vyMin: 0, vyMax: 0 },
        },
      ],
    };
    expect(run(playEffect(effect), 0.1).particles).toHaveLength(10);
    expect(run(playEffect(effect), 0.35).particles).toHaveLength(15);
    // Bursts at 0, 0.6 and 1.2 s, each with both layers.
    expect(run(playEffect(effect), 1.6).particles).toHaveLength(45);
  });

  it("moves particles by velocity and gravity, upward positive, and drops them when their life ends", () => {
    const [p] = spawnLayer(
      { emitter: "anchor", count: 1, shape: "moon", palette: [[1, 1, 1]], opts: { posXFrac: [0.5, 0.5], posYFrac: [0.5, 0.5], vyRange: [0.1, 0.1], g: 0, life: 1 } },
      area,
      fixed,
    ); // prettier-ignore
    const playback = { time: 0, pending: [], particles: [p!], flash: 0, flashes: [] };
    const after = stepPlayback(playback, 0.5, area, fixed);
    expect(after.particles[0]!.x).toBeCloseTo(300);
    expect(after.particles[0]!.y).toBeCloseTo(150 - 0.1 * 300 * 0.5);
    expect(isFinished(stepPlayback(after, 0.6, area, fixed))).toBe(true);
  });

  it("plays fireworks to the end, and never holds more than its particle limit", () => {
    const fireworks = run(playEffect(byId("fireworks")), 0.7, seeded());
    expect(fireworks.particles.length).toBeGreaterThan(90);
    expect(fireworks.particles.every((p) => opacity(p) >= 0 && opacity(p) <= 1)).toBe(true);
    expect(isFinished(run(playEffect(byId("fireworks")), 8, seeded()))).toBe(true);

    const crowded: FxEffect = {
      id: "many",
      name: { zh: "", en: "" },
      layers: Array.from({ length: 6 }, () => ({
        emitter: "radial" as const,
        count: 400,
        shape: "star" as const,
        palette: [],
      })),
    };
    expect(run(playEffect(crowded), 0.1).particles).toHaveLength(MAX_PARTICLES);
  });

  it("plays weather: the change burst, ambient particles by the interval, thunder's flash", () => {
    const rain = mergeWeather().rain!;
    const first = stepPlayback(playWeather(rain, 1), 0.01, area, fixed);
    expect(first.particles).toHaveLength(rain.transition.count);
    const thunder = run(playWeather(mergeWeather().thunder!, 1), 0.35);
    expect(thunder.flash).toBeGreaterThan(0);
  });
});
