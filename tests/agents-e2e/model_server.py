"""A scripted model server on 127.0.0.1 for the agents' own programs.

It answers the Anthropic Messages shape (/v1/messages), the OpenAI Responses shape
(/v1/responses), the OpenAI Chat Completions shape (/chat/completions) and the Gemini shape
(models/NAME:streamGenerateContent and :generateContent), streaming with server-sent events where
the agent asks for it, in one of a few modes the test sets:
"text" answers at once, "hold" waits for the test to release it, "tool" calls Tovo's tovo_hold
and then tovo_status through the agent and waits for the test before its final answer, "error"
fails the request.
"""

import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# How long a held reply waits for the test before it answers anyway, so nothing hangs.
HOLD_LIMIT_SECONDS = 60


class QuietServer(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # An interrupted agent hangs up on the reply it was waiting for: nothing to report.
        pass


class ModelServer:
    def __init__(self):
        self.mode = "text"
        self.release = threading.Event()
        self.held = threading.Event()  # a reply is being held right now
        self.requests = []  # (path, body) of every request
        self.tool_outputs = []  # what the agents sent back from the status tool
        self.lock = threading.Lock()
        self.httpd = QuietServer(("127.0.0.1", 0), self._handler())
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def set_mode(self, mode):
        self.mode = mode
        self.release.clear()
        self.held.clear()

    def _handler(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                # Model lists and the like: nothing to offer.
                self._json(200, {"object": "list", "data": []})

            def do_HEAD(self):
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw or b"{}")
                except ValueError:
                    body = {}
                with server.lock:
                    server.requests.append((self.path, body))
                path = self.path.split("?")[0]
                if path.endswith("/messages/count_tokens"):
                    self._json(200, {"input_tokens": 1})
                elif path.endswith("/messages"):
                    server._answer(self, body, AnthropicShape)
                elif path.endswith("/responses"):
                    server._answer(self, body, ResponsesShape)
                elif path.endswith("/chat/completions"):
                    server._answer(self, body, ChatShape)
                elif ":streamGenerateContent" in path or ":generateContent" in path:
                    body["stream"] = ":streamGenerateContent" in path
                    server._answer(self, body, GeminiShape)
                elif ":countTokens" in path:
                    self._json(200, {"totalTokens": 1})
                else:
                    self._json(404, {"error": {"type": "not_found", "message": path}})

            def _json(self, status, value):
                data = json.dumps(value).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        return Handler

    def _answer(self, handler, body, shape):
        outputs = shape.tool_outputs(body)
        if shape.find_tool(body, "tovo_status") is None:
            # A request without the agent's tools is a side request (a title, a summary).
            return shape.reply(handler, body, text="ok")
        if self.mode == "error":
            return shape.fail(handler)
        if self.mode == "tool" and len(outputs) < 2:
            name = "tovo_hold" if not outputs else "tovo_status"
            return shape.reply(handler, body, call=shape.find_tool(body, name))
        if outputs:
            with self.lock:
                self.tool_outputs = outputs
        if self.mode in ("hold", "tool"):
            self.held.set()
            self.release.wait(HOLD_LIMIT_SECONDS)
        return shape.reply(handler, body, text="done")


def _send_events(handler, events):
    handler.send_response(200)
    handler.send_header("Content-Type", "text/event-stream")
    handler.send_header("Cache-Control", "no-cache")
    handler.send_header("Connection", "close")
    handler.end_headers()
    for name, data in events:
        handler.wfile.write(f"event: {name}\ndata: {json.dumps(data)}\n\n".encode())
        handler.wfile.flush()
    handler.close_connection = True


def _tool_names(tools):
    for tool in tools or []:
        if not isinstance(tool, dict):
            continue
        yield tool.get("name") or (tool.get("function") or {}).get("name") or ""
        # Tools grouped under a namespace (an MCP server's) carry their own list.
        yield from (f"{tool.get('name')}{t.get('name', '')}" for t in tool.get("tools") or [])


def _ending_with(names, suffix):
    """The name that ends with `suffix`; "" when there are names but not that one, None when
    there are none."""
    names = list(names)
    if not names:
        return None
    return next((n for n in names if n.endswith(suffix)), "")


class AnthropicShape:
    @staticmethod
    def find_tool(body, suffix):
        return _ending_with(_tool_names(body.get("tools")), suffix)

    @staticmethod
    def tool_outputs(body):
        outputs = []
        for message in body.get("messages") or []:
            if not isinstance(message.get("content"), list):
                continue
            for block in message["content"]:
                if isinstance(block, dict) and block.get("type") == "tool_result":
                    content = block.get("content")
                    if isinstance(content, list):
                        content = " ".join(c.get("text", "") for c in content
                                           if isinstance(c, dict))
                    outputs.append(str(content))
        return outputs

    @staticmethod
    def fail(handler):
        data = json.dumps({"type": "error", "error": {"type": "invalid_request_error",
                                                      "message": "scripted failure"}}).encode()
        handler.send_response(400)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)

    @staticmethod
    def reply(handler, body, text=None, call=None):
        model = body.get("model", "scripted")
        usage = {"input_tokens": 1, "output_tokens": 1}
        if call:
            block = {"type": "tool_use", "id": f"toolu_{int(time.time() * 1000)}", "name": call,
                     "input": {}}
            stop = "tool_use"
        else:
            block = {"type": "text", "text": text}
            stop = "end_turn"
        if not body.get("stream"):
            data = json.dumps({"id": "msg_scripted", "type": "message", "role": "assistant",
                               "model": model, "content": [block], "stop_reason": stop,
                               "stop_sequence": None, "usage": usage}).encode()
            handler.send_response(200)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(data)))
            handler.end_headers()
            handler.wfile.write(data)
            return
        start = dict(block, input={}) if call else {"type": "text", "text": ""}
        delta = ({"type": "input_json_delta", "partial_json": "{}"} if call
                 else {"type": "text_delta", "text": text})
        _send_events(handler, [
            ("message_start", {"type": "message_start", "message": {
                "id": "msg_scripted", "type": "message", "role": "assistant", "model": model,
                "content": [], "stop_reason": None, "stop_sequence": None, "usage": usage}}),
            ("content_block_start", {"type": "content_block_start", "index": 0,
                                     "content_block": start}),
            ("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": delta}),
            ("content_block_stop", {"type": "content_block_stop", "index": 0}),
            ("message_delta", {"type": "message_delta",
                               "delta": {"stop_reason": stop, "stop_sequence": None},
                               "usage": {"output_tokens": 1}}),
            ("message_stop", {"type": "message_stop"}),
        ])


class ResponsesShape:
    @staticmethod
    def find_tool(body, suffix):
        """The tool whose name ends with `suffix`; {} when there are tools but not that one."""
        tools = body.get("tools")
        if not tools:
            return None
        for tool in tools:
            if not isinstance(tool, dict):
                continue
            name = tool.get("name") or ""
            if name.endswith(suffix):
                return {"name": name}
            for inner in tool.get("tools") or []:
                if str(inner.get("name", "")).endswith(suffix):
                    return {"name": inner["name"], "namespace": name}
        return {}

    @staticmethod
    def tool_outputs(body):
        outputs = []
        for item in body.get("input") or []:
            if isinstance(item, dict) and item.get("type") == "function_call_output":
                output = item.get("output")
                if isinstance(output, list):
                    output = " ".join(o.get("text", "") for o in output if isinstance(o, dict))
                elif isinstance(output, dict):
                    output = output.get("content") or json.dumps(output)
                outputs.append(str(output))
        return outputs

    @staticmethod
    def fail(handler):
        data = json.dumps({"error": {"type": "invalid_request_error", "code": "scripted",
                                     "message": "scripted failure"}}).encode()
        handler.send_response(400)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)

    @staticmethod
    def reply(handler, body, text=None, call=None):
        stamp = int(time.time() * 1000)
        if call:
            item = {"type": "function_call", "id": f"fc_{stamp}", "call_id": f"call_{stamp}",
                    "name": call["name"], "arguments": "{}", "status": "completed"}
            if "namespace" in call:
                item["namespace"] = call["namespace"]
        else:
            item = {"type": "message", "id": f"msg_{stamp}", "role": "assistant",
                    "status": "completed",
                    "content": [{"type": "output_text", "text": text, "annotations": []}]}
        response = {"id": f"resp_{stamp}", "object": "response", "created_at": stamp // 1000,
                    "model": body.get("model", "scripted"), "status": "in_progress",
                    "output": []}
        done = dict(response, status="completed", output=[item], usage={
            "input_tokens": 1, "output_tokens": 1, "total_tokens": 2,
            "input_tokens_details": {"cached_tokens": 0},
            "output_tokens_details": {"reasoning_tokens": 0}})
        events = [("response.created", {"type": "response.created", "response": response}),
                  ("response.output_item.added", {"type": "response.output_item.added",
                                                  "output_index": 0, "item": item})]
        if not call:
            events.append(("response.output_text.delta", {
                "type": "response.output_text.delta", "item_id": item["id"],
                "output_index": 0, "content_index": 0, "delta": text}))
        events += [("response.output_item.done", {"type": "response.output_item.done",
                                                  "output_index": 0, "item": item}),
                   ("response.completed", {"type": "response.completed", "response": done})]
        _send_events(handler, events)


def _send_data(handler, chunks):
    """Server-sent events without names, each chunk's JSON on one data line."""
    handler.send_response(200)
    handler.send_header("Content-Type", "text/event-stream")
    handler.send_header("Cache-Control", "no-cache")
    handler.send_header("Connection", "close")
    handler.end_headers()
    for chunk in chunks:
        text = chunk if isinstance(chunk, str) else json.dumps(chunk)
        handler.wfile.write(f"data: {text}\n\n".encode())
        handler.wfile.flush()
    handler.close_connection = True


def _send_json(handler, status, value):
    data = json.dumps(value).encode()
    handler.send_response(status)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)


class ChatShape:
    """OpenAI Chat Completions: tools as {"type": "function", "function": {"name"}}."""

    @staticmethod
    def find_tool(body, suffix):
        return _ending_with(_tool_names(body.get("tools")), suffix)

    @staticmethod
    def tool_outputs(body):
        outputs = []
        for message in body.get("messages") or []:
            if isinstance(message, dict) and message.get("role") == "tool":
                content = message.get("content")
                if isinstance(content, list):
                    content = " ".join(c.get("text", "") for c in content if isinstance(c, dict))
                outputs.append(str(content))
        return outputs

    @staticmethod
    def fail(handler):
        _send_json(handler, 400, {"error": {"type": "invalid_request_error", "code": "scripted",
                                            "message": "scripted failure"}})

    @staticmethod
    def reply(handler, body, text=None, call=None):
        stamp = int(time.time() * 1000)
        model = body.get("model", "scripted")
        usage = {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}
        if call:
            tool_call = {"id": f"call_{stamp}", "type": "function",
                         "function": {"name": call, "arguments": "{}"}}
            message = {"role": "assistant", "content": None, "tool_calls": [tool_call]}
            finish = "tool_calls"
        else:
            message = {"role": "assistant", "content": text}
            finish = "stop"
        base = {"id": f"chatcmpl-{stamp}", "created": stamp // 1000, "model": model}
        if not body.get("stream"):
            return _send_json(handler, 200, dict(base, object="chat.completion", choices=[
                {"index": 0, "message": message, "finish_reason": finish}], usage=usage))
        delta = dict(message)
        if call:
            delta["tool_calls"] = [dict(tool_call, index=0)]
        chunk = dict(base, object="chat.completion.chunk")
        _send_data(handler, [
            dict(chunk, choices=[{"index": 0, "delta": delta, "finish_reason": None}]),
            dict(chunk, choices=[{"index": 0, "delta": {}, "finish_reason": finish}]),
            dict(chunk, choices=[], usage=usage),
            "[DONE]",
        ])


class GeminiShape:
    """Gemini generateContent: tools as {"functionDeclarations": [{"name"}]}."""

    @staticmethod
    def _names(body):
        for tool in body.get("tools") or []:
            if isinstance(tool, dict):
                for declaration in tool.get("functionDeclarations") or []:
                    if isinstance(declaration, dict):
                        yield declaration.get("name", "")

    @classmethod
    def find_tool(cls, body, suffix):
        return _ending_with(cls._names(body), suffix)

    @staticmethod
    def tool_outputs(body):
        outputs = []
        for content in body.get("contents") or []:
            for part in (content or {}).get("parts") or []:
                response = isinstance(part, dict) and part.get("functionResponse")
                if response:
                    outputs.append(json.dumps(response.get("response")))
        return outputs

    @staticmethod
    def fail(handler):
        _send_json(handler, 400, {"error": {"code": 400, "status": "INVALID_ARGUMENT",
                                            "message": "scripted failure"}})

    @staticmethod
    def reply(handler, body, text=None, call=None):
        part = {"functionCall": {"name": call, "args": {}}} if call else {"text": text}
        response = {"candidates": [{"content": {"role": "model", "parts": [part]},
                                    "finishReason": "STOP", "index": 0}],
                    "usageMetadata": {"promptTokenCount": 1, "candidatesTokenCount": 1,
                                      "totalTokenCount": 2},
                    "modelVersion": "scripted"}
        if body.get("stream"):
            return _send_data(handler, [response])
        _send_json(handler, 200, response)
