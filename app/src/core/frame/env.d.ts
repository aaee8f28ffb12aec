interface ImportMetaEnv {
  /** Reverse-geocoding service for the presence report; a deployment setting. */
  readonly VITE_REVERSE_GEOCODE_URL?: string;
}
