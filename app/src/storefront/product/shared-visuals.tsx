import { useEffect, useRef, useState } from "react";
import { resolveIconName, type IconSubject } from "../catalogue/icon-names";
import { COUNT_UP_MS, countUpValue } from "../catalogue/price";
import { GlowBackdrop } from "../components/GlowBackdrop";
import { useReducedMotion } from "../components/use-media-query";
import { IconTile } from "../icons/catalogue-icons";

// What the purchase page shares with the catalogue: the product icon, the
// soft glows behind its header and the counting price.

/** Counts up to `target` over 600 ms, and on from there when the target changes; still under reduced motion. */
export function useCountUp(target: number): number {
  const reducedMotion = useReducedMotion();
  const [shown, setShown] = useState(0);
  // Where the last frame stood, so that a new target counts on from there.
  const lastShown = useRef(0);

  useEffect(() => {
    const show = (value: number) => {
      lastShown.current = value;
      setShown(value);
    };
    if (reducedMotion || typeof requestAnimationFrame !== "function") {
      show(target);
      return;
    }
    const from = lastShown.current;
    const start = performance.now();
    let frame = requestAnimationFrame(function step(now) {
      const elapsed = now - start;
      show(from + countUpValue(target - from, elapsed, COUNT_UP_MS));
      if (elapsed < COUNT_UP_MS) frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [target, reducedMotion]);

  return reducedMotion ? target : shown;
}

/** The product's icon (its own, else resolved by rule) on a tinted tile. */
export function ProductIcon({ subject, size }: { subject: IconSubject; size: number }) {
  return <IconTile name={resolveIconName(subject)} size={size} />;
}

export function HeaderGlows() {
  return <GlowBackdrop />;
}
