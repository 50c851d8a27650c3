"""The HTTPS server: one threaded listener on 127.0.0.1, TLS per connection, routing."""

from __future__ import annotations

import argparse
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import control, provider
from .accounts import SCHEMA as ACCOUNTS_SCHEMA
from .demo import load_or_create_demo, seed_demo
from .endpoints import PREFIX_ROUTES, ROUTES, SCHEMAS, seed_demo_extras
from .messages import Reply, Request, html_reply, json_reply, method_not_allowed, not_found, page
from .service import Service, Settings
from .sessions import SCHEMA as SESSIONS_SCHEMA
from .store import Store

MAX_BODY = 64 * 1024 * 1024
READY_FILE = "service.json"


def log_line(text: str) -> None:
    """One diagnostic line on standard error. Callers never pass bodies, cookies or queries."""
    sys.stderr.write(f"[Tessolume service] {text}\n")
    sys.stderr.flush()


def dispatch(service, request: Request, routes: dict = ROUTES) -> tuple[Reply, bool]:
    """The reply of an endpoint request, and whether a scripted reply answered it."""
    scripted = service.scripted.take(request.method, request.path)
    if scripted is not None:
        if scripted.delay:
            time.sleep(scripted.delay)
        reply = scripted.reply()
        if reply is not None:
            return reply, True
    methods = routes.get(request.path)
    if methods is None and "*" in routes:
        methods = routes["*"]
    if methods is None:
        methods = next((m for prefix, m in PREFIX_ROUTES.items() if request.path.startswith(prefix)), None)
    if methods is None:
        return not_found(), False
    handler = methods.get(request.method)
    if handler is None:
        return method_not_allowed(list(methods)), False
    return handler(service, request), False


class BodyError(Exception):
    def __init__(self, status: int):
        super().__init__(status)
        self.status = status


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Idle keep-alive connections are closed after this many seconds.
    timeout = 300
    # Headers and body go out in separate writes; without this each reply
    # waits for the peer's delayed acknowledgement.
    disable_nagle_algorithm = True

    def version_string(self):
        return "TessolumeService/1"

    def do_GET(self):
        self._handle()

    do_POST = do_PUT = do_PATCH = do_DELETE = do_GET

    def log_message(self, format, *args):  # the base class's access line would show the query
        pass

    def _read_body(self) -> bytes:
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks, total = [], 0
            while True:
                size_line = self.rfile.readline(1024)
                try:
                    size = int(size_line.split(b";", 1)[0].strip(), 16)
                except ValueError as error:
                    raise BodyError(400) from error
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_BODY:
                    raise BodyError(413)
                chunks.append(self.rfile.read(size))
                self.rfile.readline(1024)
        lengths = self.headers.get_all("Content-Length") or []
        if not lengths:
            return b""
        # Two lengths leave the body's end in doubt (the rest would be read as
        # another request): refused, like a length that is not a plain number.
        if len(lengths) > 1:
            raise BodyError(400)
        length_text = lengths[0].strip()
        if not (length_text.isascii() and length_text.isdigit()):
            raise BodyError(400)
        length = int(length_text)
        if length > MAX_BODY:
            raise BodyError(413)
        body = self.rfile.read(length)
        if len(body) != length:
            raise BodyError(400)
        return body

    def _handle(self):
        service: Service = self.server.service
        started = time.monotonic()
        parts = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parts.path).lstrip("/")
        try:
            body = self._read_body()
        except BodyError as error:
            self.close_connection = True
            self._send(html_reply(error.status, page("Bad request", "<p>The request body could not be read.</p>")))
            return
        request = Request(
            method=self.command,
            path=path,
            query=urllib.parse.parse_qs(parts.query, keep_blank_values=True),
            headers=list(self.headers.items()),
            body=body,
            peer=self.client_address[0],
            target=self.path,
        )
        if control.is_control_path(path):
            reply = self._safely(lambda: self.server.control(service, request))
            self._send(reply)
            return
        entry = service.requests.record(request)
        scripted = False

        def answer():
            nonlocal scripted
            reply, scripted = dispatch(service, request, self.server.routes)
            return reply

        reply = self._safely(answer)
        service.requests.finish(entry, None if reply.drop else reply.status, scripted)
        self._send(reply)
        elapsed = (time.monotonic() - started) * 1000
        outcome = "dropped" if reply.drop else str(reply.status)
        log_line(f"{request.method} /{path} · {outcome}{' · scripted' if scripted else ''} · {elapsed:.0f} ms")

    def _safely(self, produce) -> Reply:
        try:
            return produce()
        except Exception as error:  # noqa: BLE001 - any endpoint fault becomes a 500 reply
            frames = traceback.extract_tb(error.__traceback__)
            where = " < ".join(f"{os.path.basename(f.filename)}:{f.lineno}" for f in reversed(frames[-4:]))
            # The exception's message may hold request data; only its type and place are written.
            log_line(f"internal error · {type(error).__name__} · {where}")
            return json_reply(500, {"error": "The service failed to answer this request."})

    def _send(self, reply: Reply) -> None:
        if reply.drop:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self.send_response(reply.status)
        for key, value in reply.headers:
            if key.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(key, value)
        if reply.stream is not None:
            self._send_stream(reply)
            return
        if reply.cut_short is None:
            self.send_header("Content-Length", str(len(reply.body)))
        else:
            # Chunked, so that the client knows the body is incomplete however
            # it reads it: the last chunk never comes.
            self.send_header("Transfer-Encoding", "chunked")
            self.close_connection = True
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            if reply.cut_short is None:
                self.wfile.write(reply.body)
            elif reply.cut_short:
                self.wfile.write(b"%x\r\n" % len(reply.body) + reply.body[:reply.cut_short])
        self.wfile.flush()
        if reply.cut_short is not None:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


    def _send_stream(self, reply: Reply) -> None:
        chunked = reply.stream_length is None
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(reply.stream_length))
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            for piece in reply.stream():
                if not piece:
                    continue
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                else:
                    self.wfile.write(piece)
                self.wfile.flush()
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            self.close_connection = True


class ServiceServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, service, tls: ssl.SSLContext, port: int, routes: dict = ROUTES, control_handler=None):
        self.service = service
        self.tls = tls
        self.routes = routes
        self.control = control_handler or control.handle
        super().__init__(("127.0.0.1", port), Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, not in the accept loop.
        request.settimeout(30)
        try:
            connection = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            log_line(f"TLS handshake failed · {type(error).__name__} · {getattr(error, 'reason', '') or ''}")
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            try:
                connection.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, TimeoutError, ssl.SSLError)):
            return
        log_line(f"connection error · {type(error).__name__}")


def tls_context(cert: str, key: str) -> ssl.SSLContext:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


def open_service(data_dir: str, settings: Settings, demo_email: str | None = None,
                 provider_root: str | None = None) -> Service:
    os.makedirs(data_dir, mode=0o700, exist_ok=True)
    store = Store(os.path.join(data_dir, "service.sqlite3"), [ACCOUNTS_SCHEMA, SESSIONS_SCHEMA, *SCHEMAS])
    demo = load_or_create_demo(data_dir, demo_email)
    service = Service(store, settings, demo, data_dir)
    if provider_root:
        service.provider_root = provider_root
    with store.transaction() as db:
        seed_demo(db, demo, service.now())
        seed_demo_extras(service, db)
    return service


def write_file_atomically(path: str, text: str) -> None:
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(temporary, path)


def parse_arguments(argv: list[str]) -> argparse.Namespace:
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default_certs = os.path.join(os.path.dirname(os.path.dirname(here)), "build", "service-ca")
    parser = argparse.ArgumentParser(
        prog="tessolume-service", description="Stand-in for the maker's web service on https://localhost:PORT/."
    )
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one (default 0)")
    parser.add_argument("--data", required=True, help="data folder (made when missing)")
    parser.add_argument("--cert", default=os.path.join(default_certs, "server.pem"), help="server certificate (PEM)")
    parser.add_argument("--key", default=os.path.join(default_certs, "server.key"), help="server key (PEM)")
    parser.add_argument("--port-file", help="also write the chosen port to this file")
    parser.add_argument("--print-demo", action="store_true",
                        help="print the demo account's e-mail and password at start (else only where they are kept)")
    parser.add_argument("--demo-email", help="e-mail of the demo account when the data folder makes a new one")
    parser.add_argument("--session-lifetime", type=int, default=Settings.session_lifetime, help="seconds")
    parser.add_argument("--google-lifetime", type=int, default=Settings.google_lifetime, help="seconds")
    parser.add_argument("--provider-port", type=int, default=None,
                        help="also run the payment provider's stand-in on this port (0 picks a free one)")
    parser.add_argument("--provider-port-file", help="also write the provider's chosen port to this file")
    arguments = parser.parse_args(argv)
    if arguments.provider_port is not None and not 0 <= arguments.provider_port <= 65535:
        parser.error("--provider-port must be from 0 to 65535")
    if not 0 <= arguments.port <= 65535:
        parser.error("--port must be from 0 to 65535")
    return arguments


def main(argv: list[str] | None = None) -> int:
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    settings = Settings(session_lifetime=arguments.session_lifetime, google_lifetime=arguments.google_lifetime)
    try:
        context = tls_context(arguments.cert, arguments.key)
    except (OSError, ssl.SSLError) as error:
        log_line(f"cannot load the certificate or key · {type(error).__name__} · run make-certificates first")
        return 2
    provider_server = None
    if arguments.provider_port is not None:
        payments = provider.Provider()
        try:
            provider_server = ServiceServer(payments, context, arguments.provider_port, provider.ROUTES,
                                            provider.handle_control)
        except OSError as error:
            log_line(f"cannot listen on 127.0.0.1:{arguments.provider_port} · "
                     f"{error.strerror or type(error).__name__}")
            return 2
        payments.port = provider_server.server_address[1]
        threading.Thread(target=provider_server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    service = open_service(os.path.abspath(arguments.data), settings, arguments.demo_email,
                           provider_server.service.root_url if provider_server else None)
    try:
        server = ServiceServer(service, context, arguments.port)
    except OSError as error:
        log_line(f"cannot listen on 127.0.0.1:{arguments.port} · {error.strerror or type(error).__name__}")
        return 2
    service.port = server.server_address[1]

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    ready = {
        "port": service.port,
        "root": service.root_url,
        "pid": os.getpid(),
        "demoAccountFile": os.path.join(service.data_dir, "demo-account.json"),
    }
    if provider_server:
        ready["providerPort"] = provider_server.service.port
        ready["providerRoot"] = provider_server.service.root_url
        if arguments.provider_port_file:
            write_file_atomically(arguments.provider_port_file, f"{provider_server.service.port}\n")
    write_file_atomically(os.path.join(service.data_dir, READY_FILE), json.dumps(ready, indent=2) + "\n")
    if arguments.port_file:
        write_file_atomically(arguments.port_file, f"{service.port}\n")
    print(f"Tessolume stand-in service: {service.root_url}", flush=True)
    if provider_server:
        print(f"Payment provider stand-in: {provider_server.service.root_url}", flush=True)
    if arguments.print_demo:
        print(f"Demo account: {service.demo['email']}  password: {service.demo['password']}", flush=True)
    else:
        print(f"Demo account: see {ready['demoAccountFile']}", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except SystemExit:
        pass
    finally:
        server.server_close()
        if provider_server:
            provider_server.shutdown()
            provider_server.server_close()
        service.store.close()
        try:
            os.remove(os.path.join(service.data_dir, READY_FILE))
        except OSError:
            pass
    return 0
