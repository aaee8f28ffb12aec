// Replaced at build time from var/dev.env or the environment (vite.config.ts).
declare const __MORVIK_RPC_URL__: string;
declare const __MORVIK_PAYLOAD_KEY__: string;
/** The release this front end belongs to, from the VERSION file (also the client's and the service's). */
declare const __MORVIK_VERSION__: string;
