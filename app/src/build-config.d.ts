// Replaced at build time from var/dev.env or the environment (vite.config.ts).
declare const __MORVIK_RPC_URL__: string;
declare const __MORVIK_PAYLOAD_KEY__: string;
