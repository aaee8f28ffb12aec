// What other parts of the front end use from the support chat.
export { SupportChat } from "./lazy-support-chat";
export {
  OPEN_SUPPORT_EVENT,
  SUPPORT_ACTIVITY_EVENT,
  TOGGLE_SUPPORT_EVENT,
  type SupportActivity,
} from "./support-events";
export type { ChatMessage, ChatStatus } from "../core/rpc/procedures";
// The staff console's reply box shares the chat's emoticons and text rules.
export { EmojiPicker } from "./EmojiPicker";
export { Emoticon } from "./Emoticon";
export { splitMessageText } from "./message-text";
export { insertAtCaret } from "./text-insert";
export { messageTimeLabel } from "./time-label";
