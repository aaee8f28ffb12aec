import { useEffect, useRef } from "react";
import { createGlows, stepGlow, withAlpha, type Glow } from "../catalogue/glows";
import { useReducedMotion } from "./use-media-query";

/**
 * Soft colour glows drifting behind a header block. Place it inside a
 * positioned container; it fills it and takes no pointer events.
 */
export function GlowBackdrop({ className = "" }: { className?: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const reducedMotion = useReducedMotion();

  useEffect(() => {
    const canvas = canvasRef.current;
    // Without a 2D canvas (or in a DOM without one) there is simply no backdrop.
    if (!canvas || typeof CanvasRenderingContext2D === "undefined") return;
    const context = canvas.getContext("2d");
    if (!context) return;

    let glows: Glow[] | null = null;
    let width = 0;
    let height = 0;
    let frame = 0;
    let last = 0;

    const draw = () => {
      const scale = window.devicePixelRatio || 1;
      context.setTransform(scale, 0, 0, scale, 0, 0);
      context.clearRect(0, 0, width, height);
      context.globalCompositeOperation = "lighter";
      for (const glow of glows ?? []) {
        const gradient = context.createRadialGradient(glow.x, glow.y, 0, glow.x, glow.y, glow.radius);
        gradient.addColorStop(0, withAlpha(glow.colour, 0.42));
        gradient.addColorStop(1, withAlpha(glow.colour, 0));
        context.fillStyle = gradient;
        context.beginPath();
        context.arc(glow.x, glow.y, glow.radius, 0, Math.PI * 2);
        context.fill();
      }
    };

    const resize = () => {
      const rect = canvas.getBoundingClientRect();
      const scale = window.devicePixelRatio || 1;
      width = rect.width;
      height = rect.height;
      canvas.width = Math.max(1, Math.round(width * scale));
      canvas.height = Math.max(1, Math.round(height * scale));
      // A hidden block (the hero inside the apps) has no size: nothing to draw or animate.
      if (width === 0 || height === 0) {
        stop();
        return;
      }
      glows ??= createGlows(width, height);
      draw();
      start();
    };

    const tick = (now: number) => {
      // Long gaps (a throttled tab) count as one short step, not a jump.
      const seconds = last ? Math.min(0.1, (now - last) / 1000) : 0;
      last = now;
      glows = (glows ?? []).map((glow) => stepGlow(glow, seconds, width, height));
      draw();
      frame = requestAnimationFrame(tick);
    };

    const start = () => {
      if (reducedMotion || frame || !glows || !width || !height || document.visibilityState === "hidden")
        return;
      last = 0;
      frame = requestAnimationFrame(tick);
    };
    const stop = () => {
      cancelAnimationFrame(frame);
      frame = 0;
    };
    const onVisibility = () => (document.visibilityState === "hidden" ? stop() : start());

    resize();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(resize);
    observer?.observe(canvas);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      stop();
      observer?.disconnect();
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [reducedMotion]);

  return (
    <canvas
      ref={canvasRef}
      aria-hidden="true"
      className={`pointer-events-none absolute inset-0 h-full w-full opacity-60 dark:opacity-75 ${className}`}
    />
  );
}
