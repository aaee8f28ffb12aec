import type zh from "../zh/admin";

export default {
  loading: "Loading…",
} satisfies typeof zh;
