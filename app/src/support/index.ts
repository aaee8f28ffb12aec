// What other parts of the front end use from the support chat.
export { SupportChat } from "./lazy-support-chat";
export {
  OPEN_SUPPORT_EVENT,
  SUPPORT_ACTIVITY_EVENT,
  TOGGLE_SUPPORT_EVENT,
  type SupportActivity,
} from "./support-events";
export type { ChatMessage, ChatStatus } from "../core/rpc/procedures";
