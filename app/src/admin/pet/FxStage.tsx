import { useEffect, useRef } from "react";
import { drawPlayback, isFinished, stepPlayback, type Playback } from "./particles";

export interface StageShow {
  /** Changes for every press of a preview button, so the same effect plays again. */
  key: number;
  start: () => Playback;
}

const prefersReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

/** The console's own small stage: plays the previewed effect, or one still frame of it under reduced motion. */
export function FxStage({ show, label }: { show: StageShow | null; label: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || !show) return;
    const ratio = window.devicePixelRatio || 1;
    const area = { width: canvas.clientWidth || 480, height: canvas.clientHeight || 220 };
    canvas.width = Math.round(area.width * ratio);
    canvas.height = Math.round(area.height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    let playback = show.start();
    const mark = () => {
      canvas.dataset.particles = String(playback.particles.length);
    };

    if (prefersReducedMotion()) {
      // A still picture of the effect in full bloom instead of motion.
      for (let t = 0; t < 0.7; t += 0.05) playback = stepPlayback(playback, 0.05, area);
      drawPlayback(ctx, playback, area);
      mark();
      return;
    }

    let frame = 0;
    let last = performance.now();
    const tick = (now: number) => {
      const dt = Math.min(0.05, (now - last) / 1000);
      last = now;
      playback = stepPlayback(playback, dt, area);
      drawPlayback(ctx, playback, area);
      mark();
      if (!isFinished(playback)) frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [show]);

  return <canvas ref={canvasRef} className="pet-stage" role="img" aria-label={label} data-particles="0" />;
}
