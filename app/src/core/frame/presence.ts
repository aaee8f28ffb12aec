import { useEffect } from "react";
import { postJson } from "../http";
import { readStored } from "../local-storage";

export const PRESENCE_INTERVAL_MS = 30_000;
export const VISITOR_ID_KEY = "morvik:visitorId";
const LOCALE_KEY = "morvik:locale";

// Any service answering these query members with these fields will do; set per deployment.
export const REVERSE_GEOCODE_URL: string =
  import.meta.env.VITE_REVERSE_GEOCODE_URL || "https://api.bigdatacloud.net/data/reverse-geocode-client";

const GEOLOCATION_OPTIONS: PositionOptions = {
  enableHighAccuracy: false,
  timeout: 10_000,
  maximumAge: 600_000,
};

export interface PresenceReport {
  visitorId: string;
  email?: string;
  path: string;
  lat?: number;
  lng?: number;
  geoCountry?: string;
  place?: string;
}

export interface GeoPlace {
  geoCountry: string;
  place: string;
}

function newVisitorId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `v-${Date.now()}-${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}

/** Throws when local storage is unusable; the heartbeat then stays off. */
export function readOrCreateVisitorId(): string {
  let id = localStorage.getItem(VISITOR_ID_KEY);
  if (!id) {
    id = newVisitorId();
    localStorage.setItem(VISITOR_ID_KEY, id);
  }
  return id;
}

function storedLocale(): string {
  return readStored(LOCALE_KEY) || "zh";
}

/** The route in the URL fragment, or the URL path when there is no fragment. */
function currentPagePath(): string {
  return window.location.hash || window.location.pathname;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export async function reverseGeocode(
  latitude: number,
  longitude: number,
  locale: string,
): Promise<GeoPlace | null> {
  try {
    const url = new URL(REVERSE_GEOCODE_URL);
    url.searchParams.set("latitude", String(latitude));
    url.searchParams.set("longitude", String(longitude));
    url.searchParams.set("localityLanguage", locale);
    const response = await fetch(url);
    if (!response.ok) return null;
    const answer = (await response.json()) as Record<string, unknown>;
    const place = [
      text(answer.countryName),
      text(answer.principalSubdivision),
      text(answer.city) || text(answer.locality),
    ]
      .filter(Boolean)
      .join(" · ");
    return { geoCountry: text(answer.countryCode).toUpperCase(), place };
  } catch {
    return null;
  }
}

function sendPresence(report: PresenceReport): void {
  postJson("/api/presence", report, { keepalive: true }).catch(() => {});
}

/**
 * Reports this visitor every 30 s and whenever the page becomes visible again, never while hidden.
 * Returns the stop function; callbacks arriving after it are ignored.
 */
export function startPresenceHeartbeat(email: string | null | undefined): () => void {
  let visitorId: string;
  try {
    visitorId = readOrCreateVisitorId();
  } catch {
    return () => {};
  }

  let stopped = false;
  let position: Pick<PresenceReport, "lat" | "lng" | "geoCountry" | "place"> = {};

  const report = () => {
    if (stopped || document.visibilityState !== "visible") return;
    sendPresence({ visitorId, ...(email ? { email } : {}), path: currentPagePath(), ...position });
  };

  const geolocation = typeof navigator === "undefined" ? undefined : navigator.geolocation;
  try {
    geolocation?.getCurrentPosition(
      ({ coords }) => {
        if (stopped) return;
        void reverseGeocode(coords.latitude, coords.longitude, storedLocale()).then((found) => {
          if (stopped) return;
          position = {
            lat: coords.latitude,
            lng: coords.longitude,
            geoCountry: found?.geoCountry ?? "",
            place: found?.place ?? "",
          };
          report();
        });
      },
      () => {},
      GEOLOCATION_OPTIONS,
    );
  } catch {
    // A platform that refuses outright counts as a refusal.
  }

  report();
  const timer = setInterval(report, PRESENCE_INTERVAL_MS);
  const onVisibilityChange = () => {
    if (document.visibilityState === "visible") report();
  };
  document.addEventListener("visibilitychange", onVisibilityChange);

  return () => {
    stopped = true;
    clearInterval(timer);
    document.removeEventListener("visibilitychange", onVisibilityChange);
  };
}

/** Restarts (with a fresh immediate report) whenever the logged-in e-mail changes. */
export function usePresenceHeartbeat(email: string | null | undefined): void {
  useEffect(() => startPresenceHeartbeat(email), [email]);
}
