import type zh from "../zh/admin";

export default {
  loading: "불러오는 중…",
} satisfies typeof zh;
