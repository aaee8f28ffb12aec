// The chat against the test service: its procedures, the assistant's streamed
// replies and the image uploads.
import {
  renderWithService,
  ServiceError,
  startTestService,
  type ProcedureHandler,
  type TestService,
} from "../testing/service";
import { REPLY_PATH } from "./reply-stream";
import { SupportChat } from "./SupportChat";

export { ServiceError };

export const chatSessionNotFound = () => new ServiceError("会话不存在", { code: "NOT_FOUND" }, -32004);

export type Handlers = Record<string, ProcedureHandler>;

export interface SupportService extends TestService {
  /** Chunks of the next replies, one list per reply; an empty list answers without events. */
  replies: string[][];
}

export async function startSupportService(handlers: Handlers): Promise<SupportService> {
  const service: SupportService = Object.assign(await startTestService(handlers), { replies: [] });
  service.endpoints[REPLY_PATH] = () => ({ chunks: service.replies.shift() ?? [] });
  service.endpoints["/api/support/upload"] = () => ({ body: { url: "/uploads/pasted.png" } });
  return service;
}

export function renderChat(service: SupportService, path = "/") {
  return renderWithService(service, <SupportChat />, path);
}

export function agentMessage(id: number, content = `回复 ${id}`) {
  return { id, role: "agent" as const, content, createdAt: new Date().toISOString(), agentName: "小云" };
}

export function userMessage(id: number, content = `问题 ${id}`) {
  return { id, role: "user" as const, content, createdAt: new Date().toISOString() };
}
