import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubFetch, type FetchedRequest } from "../../testing/fetch-stub";
import { REVERSE_GEOCODE_URL, startPresenceHeartbeat, VISITOR_ID_KEY } from "./presence";

let visibility: DocumentVisibilityState = "visible";
let requests: FetchedRequest[] = [];
let geocodeAnswer: () => Response = () => Response.json({});

const reports = () =>
  requests
    .filter(({ url }) => url.endsWith("/api/presence"))
    .map(({ init }) => JSON.parse(String(init?.body)));

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

function offerGeolocation() {
  const request = {
    success: (_: GeolocationPosition) => {},
    options: undefined as PositionOptions | undefined,
  };
  Object.defineProperty(navigator, "geolocation", {
    configurable: true,
    value: {
      getCurrentPosition(success: PositionCallback, _error: PositionErrorCallback, options: PositionOptions) {
        request.success = success;
        request.options = options;
      },
    },
  });
  const grant = (latitude: number, longitude: number) =>
    request.success({ coords: { latitude, longitude } } as GeolocationPosition);
  return { request, grant };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  requests = stubFetch((url) =>
    url.startsWith(REVERSE_GEOCODE_URL) ? geocodeAnswer() : new Response(null, { status: 204 }),
  ).requests;
  window.location.hash = "#/orders/search";
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, "geolocation");
});

describe("presence heartbeat", () => {
  it("reports at once, every 30 s while visible, never while hidden, and at once on return", async () => {
    const stop = startPresenceHeartbeat("buyer@example.com");
    expect(reports()).toHaveLength(1);
    const [first] = reports();
    expect(first).toEqual({
      visitorId: localStorage.getItem(VISITOR_ID_KEY),
      email: "buyer@example.com",
      path: "#/orders/search",
    });
    expect(requests[0]?.init).toMatchObject({
      method: "POST",
      keepalive: true,
      headers: { "Content-Type": "application/json" },
    });

    await vi.advanceTimersByTimeAsync(29_999);
    expect(reports()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(reports()).toHaveLength(2);

    setVisibility("hidden");
    await vi.advanceTimersByTimeAsync(90_000);
    expect(reports()).toHaveLength(2);

    setVisibility("visible");
    expect(reports()).toHaveLength(3);

    stop();
    setVisibility("visible");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(reports()).toHaveLength(3);
  });

  it("sends nothing when started in a hidden tab, and keeps the visitor id across restarts", async () => {
    visibility = "hidden";
    const stop = startPresenceHeartbeat(null);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(reports()).toHaveLength(0);
    stop();

    visibility = "visible";
    startPresenceHeartbeat(null)();
    startPresenceHeartbeat("a@example.com")();
    const [anonymous, loggedIn] = reports();
    expect(anonymous).not.toHaveProperty("email");
    expect(loggedIn.visitorId).toBe(anonymous.visitorId);
  });

  it("adds the position and the reverse-geocoded place once known", async () => {
    localStorage.setItem("morvik:locale", "en");
    geocodeAnswer = () =>
      Response.json({
        countryCode: "de",
        countryName: "Germany",
        principalSubdivision: "Berlin",
        city: "",
        locality: "Mitte",
      });
    const { request, grant } = offerGeolocation();
    const stop = startPresenceHeartbeat(null);
    expect(request.options).toEqual({ enableHighAccuracy: false, timeout: 10_000, maximumAge: 600_000 });

    grant(52.52, 13.4);
    await vi.advanceTimersByTimeAsync(0);
    const lookup = new URL(requests.find(({ url }) => url.startsWith(REVERSE_GEOCODE_URL))!.url);
    expect(Object.fromEntries(lookup.searchParams)).toEqual({
      latitude: "52.52",
      longitude: "13.4",
      localityLanguage: "en",
    });
    expect(reports()).toHaveLength(2);
    expect(reports()[1]).toMatchObject({
      lat: 52.52,
      lng: 13.4,
      geoCountry: "DE",
      place: "Germany · Berlin · Mitte",
    });

    await vi.advanceTimersByTimeAsync(30_000);
    expect(reports()[2]).toMatchObject({ lat: 52.52, geoCountry: "DE" });
    stop();
  });

  it("keeps the position with empty place fields when the lookup fails", async () => {
    geocodeAnswer = () => new Response("busy", { status: 503 });
    const { grant } = offerGeolocation();
    const stop = startPresenceHeartbeat(null);
    grant(1.5, 2.5);
    await vi.advanceTimersByTimeAsync(0);
    expect(reports()[1]).toMatchObject({ lat: 1.5, lng: 2.5, geoCountry: "", place: "" });
    stop();
  });

  it("ignores a position that arrives after stop", async () => {
    const { grant } = offerGeolocation();
    startPresenceHeartbeat(null)();
    grant(52.52, 13.4);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(requests.map(({ url }) => url)).toHaveLength(1);
  });

  it("stays off when local storage cannot be read", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    startPresenceHeartbeat("a@example.com");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests).toHaveLength(0);
  });
});
