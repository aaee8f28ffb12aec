import { query } from "../../../core/rpc";

export type SupportSessionStatus = "waiting_human" | "human" | "ai" | "closed";

export interface SupportSessionItem {
  session_id: string;
  email?: string | null;
  status: SupportSessionStatus;
}

export const customerService = {
  adminListSessions: query<
    { status?: SupportSessionStatus; limit: number },
    { items?: SupportSessionItem[] }
  >("staff"),
};
