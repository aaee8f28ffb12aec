import type zh from "../zh/admin";

export default {
  loading: "読み込み中…",
} satisfies typeof zh;
