interface ImportMetaEnv {
  /** Image store of the chat platform's emoticon pictures; without it the Unicode fallbacks show. */
  readonly VITE_EMOTICON_BASE_URL?: string;
}
