import { describe, expect, it } from "vitest";
import { createPullGesture, indicatorPlacement, pullOffset } from "./pull-to-refresh";

describe("pull to refresh", () => {
  it("follows the finger at half speed up to 96 px", () => {
    expect([-10, 0, 50, 192, 400].map(pullOffset)).toEqual([0, 0, 25, 96, 96]);
  });

  it("begins only near the top and while no refresh runs", () => {
    const gesture = createPullGesture();
    expect(gesture.start(100, 4, false)).toBe(true);
    expect(gesture.start(100, 5, false)).toBe(false);
    expect(gesture.start(100, 0, true)).toBe(false);
  });

  it("arms at 96 px with one pulse per arming, and refreshes when released armed", () => {
    const gesture = createPullGesture();
    gesture.start(0, 0, false);
    expect(gesture.move(95, 0)).toEqual({ offset: 47.5, armed: false, pulse: false });
    expect(gesture.move(96, 0)).toEqual({ offset: 48, armed: true, pulse: true });
    expect(gesture.move(150, 0)?.pulse).toBe(false);
    expect(gesture.move(80, 0)?.armed).toBe(false);
    expect(gesture.move(120, 0)?.pulse).toBe(true);
    expect(gesture.end()).toBe(true);

    gesture.start(0, 0, false);
    gesture.move(60, 0);
    expect(gesture.end()).toBe(false);
  });

  it("is cancelled when the page scrolls away from the top", () => {
    const gesture = createPullGesture();
    gesture.start(0, 0, false);
    gesture.move(120, 0);
    expect(gesture.move(130, 20)).toBeNull();
    expect(gesture.move(140, 0)).toBeNull();
    expect(gesture.end()).toBe(false);
  });

  it("places the indicator a little above the content and fades it in while dragging", () => {
    expect(indicatorPlacement(0, true).shown).toBe(false);
    expect(indicatorPlacement(4, true)).toEqual({ shown: true, shiftPx: 0, opacity: 0.1 });
    expect(indicatorPlacement(52, false)).toEqual({ shown: true, shiftPx: 44, opacity: 1 });
  });
});
