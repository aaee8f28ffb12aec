// The yardstick for the service's throughput: a plain node:http server that
// answers sealed batch GETs from memory. It opens every sealed input and seals
// every answer as the service does (SHA-256 of the text, AES-256-GCM over a
// random prefix, the text and a random suffix, tag and IV, in hexadecimal),
// so the two differ only in where the answers come from.
//
//   MORVIK_PAYLOAD_KEY=... node node_peer.mjs PORT ANSWERS_URL
//
// ANSWERS_URL is a sealed batch GET on the real service; its answers are
// fetched and opened once at start-up, then held as values and encoded anew
// for every request. Prints "listening on 127.0.0.1:PORT" when ready.
import { createCipheriv, createDecipheriv, createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { createServer } from "node:http";

const key = Buffer.from(process.env.MORVIK_PAYLOAD_KEY ?? "", "hex");
if (key.length !== 32) throw new Error("MORVIK_PAYLOAD_KEY must hold 64 hexadecimal digits");
const [port, answersUrl] = process.argv.slice(2);

function seal(text) {
  const plain = Buffer.from(text, "utf8");
  const iv = randomBytes(24);
  const cipher = createCipheriv("aes-256-gcm", key, iv);
  const sealed = Buffer.concat([
    createHash("sha256").update(plain).digest(),
    cipher.update(randomBytes(16)),
    cipher.update(plain),
    cipher.update(randomBytes(16)),
    cipher.final(),
    cipher.getAuthTag(),
    iv,
  ]);
  return sealed.toString("hex");
}

function open(hex) {
  const bytes = Buffer.from(hex, "hex");
  if (bytes.length < 72 + 32) throw new Error("Sealed message too short");
  const iv = bytes.subarray(bytes.length - 24);
  const tag = bytes.subarray(bytes.length - 40, bytes.length - 24);
  const decipher = createDecipheriv("aes-256-gcm", key, iv);
  decipher.setAuthTag(tag);
  const plain = Buffer.concat([decipher.update(bytes.subarray(32, bytes.length - 40)), decipher.final()]);
  const text = plain.subarray(16, plain.length - 16);
  if (!timingSafeEqual(createHash("sha256").update(text).digest(), bytes.subarray(0, 32)))
    throw new Error("Hash check failed");
  return text.toString("utf8");
}

// Procedure path -> the answer's structured value ({json, meta?}).
const answers = new Map();
{
  const url = new URL(answersUrl);
  const paths = decodeURIComponent(url.pathname.slice("/rpc/".length)).split(",");
  const response = await fetch(url);
  if (!response.ok) throw new Error(`the service answered ${response.status}`);
  const elements = await response.json();
  paths.forEach((path, i) => answers.set(path, JSON.parse(open(elements[i].result.data))));
}

const server = createServer((request, response) => {
  const url = new URL(request.url, "http://peer");
  const paths = decodeURIComponent(url.pathname.slice("/rpc/".length)).split(",");
  const inputs = JSON.parse(url.searchParams.get("input") ?? "{}");
  const elements = paths.map((path, i) => {
    const sealed = inputs[String(i)];
    if (typeof sealed === "string") JSON.parse(open(sealed));
    const answer = answers.get(path);
    if (!answer) return `{"error":${JSON.stringify(seal(JSON.stringify({ json: { message: "No procedure" } })))}}`;
    return `{"result":{"data":"${seal(JSON.stringify(answer))}"}}`;
  });
  const body = `[${elements.join(",")}]`;
  response.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
  response.end(body);
});
server.listen(Number(port), "127.0.0.1", () => console.log(`listening on 127.0.0.1:${server.address().port}`));
