"""The control interface for tests, under "/__control/" on the service's own port.

It answers only requests whose peer address is loopback, and none that a
browser page sent (those carry an Origin header), so a page cannot reset or
script the service. Requests and replies are JSON; a refused or malformed
request answers {"error": …}.
"""

from __future__ import annotations

import ipaddress

from . import accounts, sessions
from .demo import seed_demo
from .endpoints import CONTROL_ROUTES, RESETS, SEEDS, seed_demo_extras
from .endpoints import google_auth
from .messages import Reply, Request, json_reply, method_not_allowed
from .scripted import ScriptError, scripted_reply_from_json
from .service import Service

PREFIX = "__control"


class ControlError(ValueError):
    pass


def is_control_path(path: str) -> bool:
    return path == PREFIX or path.startswith(PREFIX + "/")


def is_loopback_peer(address: str | None) -> bool:
    """True for 127.0.0.0/8, ::1 and IPv4-mapped loopback; false for anything else or garbage."""
    if not address:
        return False
    try:
        ip = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return False
    if isinstance(ip, ipaddress.IPv6Address) and ip.ipv4_mapped is not None:
        ip = ip.ipv4_mapped
    return ip.is_loopback


def _body(request: Request) -> dict:
    if not request.body.strip():
        return {}
    try:
        value = request.json_body()
    except ValueError as error:
        raise ControlError("the body is not JSON") from error
    if not isinstance(value, dict):
        raise ControlError("the body must be a JSON object")
    return value


def _text(item: dict, key: str, default: str | None = None) -> str:
    value = item.get(key, default)
    if not isinstance(value, str):
        raise ControlError(f"{key} must be a text")
    return value


def health(service: Service, request: Request) -> Reply:
    return json_reply(200, {"ok": True, "port": service.port, "root": service.root_url})


def demo(service: Service, request: Request) -> Reply:
    return json_reply(200, dict(service.demo))


def reset(service: Service, request: Request) -> Reply:
    service.store.reset()
    service.requests.clear()
    service.scripted.clear()
    service.clock.reset()
    for reset_module in RESETS:
        reset_module(service)
    with service.store.transaction() as db:
        seed_demo(db, service.demo, service.now())
        seed_demo_extras(service, db)
    return json_reply(200, {"ok": True, "demo": dict(service.demo)})


def _seed_account(db, item, now) -> dict:
    if not isinstance(item, dict):
        raise ControlError("each account is a JSON object")
    email = _text(item, "email").strip()
    if not accounts.valid_email(email):
        raise ControlError(f"not a valid e-mail address: {email!r}")
    password = item.get("password")
    if password is not None and not isinstance(password, str):
        raise ControlError("password must be a text or null")
    role = _text(item, "role", "member")
    verified = item.get("verified", True)
    if not isinstance(verified, bool):
        raise ControlError("verified must be true or false")
    try:
        account_id = accounts.create_account(
            db,
            email=email,
            password=password,
            first_name=_text(item, "firstName", ""),
            last_name=_text(item, "lastName", ""),
            company=_text(item, "company", ""),
            forum_nickname=_text(item, "forumNickname", ""),
            role=role,
            verified=verified,
            now=now,
        )
    except accounts.AccountExists as error:
        raise ControlError(f"an account with this e-mail exists: {email}") from error
    return {"email": email, "id": account_id}


def _seed_session(db, item, now, default_lifetime) -> dict:
    if not isinstance(item, dict):
        raise ControlError("each session is a JSON object")
    email = _text(item, "email")
    account = accounts.find_account(db, email)
    if account is None:
        raise ControlError(f"no account for {email}")
    lifetime = item.get("lifetime", default_lifetime)
    if isinstance(lifetime, bool) or not isinstance(lifetime, (int, float)):
        raise ControlError("lifetime must be seconds (negative for an expired session)")
    value, session = sessions.create_session(db, account["id"], int(lifetime), now)
    return {
        "email": account["email"],
        "cookieName": sessions.COOKIE_NAME,
        "cookie": value,
        "expiresAt": session["expires_at"],
    }


def seed(service: Service, request: Request) -> Reply:
    body = _body(request)
    now = service.now()
    known = {"accounts", "sessions", *SEEDS}
    unknown = sorted(set(body) - known)
    if unknown:
        raise ControlError(f"unknown seed keys: {', '.join(unknown)}")
    answer: dict = {}
    with service.store.transaction() as db:
        answer["accounts"] = [_seed_account(db, item, now) for item in _list(body, "accounts")]
        answer["sessions"] = [
            _seed_session(db, item, now, service.settings.session_lifetime) for item in _list(body, "sessions")
        ]
        for key, seed_item in SEEDS.items():
            items = _list(body, key)
            if items:
                answer[key] = [seed_item(db, item, now) for item in items]
    return json_reply(200, answer)


def _list(body: dict, key: str) -> list:
    value = body.get(key, [])
    if not isinstance(value, list):
        raise ControlError(f"{key} must be a list")
    return value


def add_script(service: Service, request: Request) -> Reply:
    body = _body(request)
    try:
        scripted = scripted_reply_from_json(body)
    except ScriptError as error:
        raise ControlError(str(error)) from error
    service.scripted.add(scripted)
    return json_reply(200, {"ok": True, "pending": service.scripted.pending()})


def list_scripts(service: Service, request: Request) -> Reply:
    return json_reply(200, {"pending": service.scripted.pending()})


def clear_scripts(service: Service, request: Request) -> Reply:
    service.scripted.clear()
    return json_reply(200, {"ok": True})


def list_requests(service: Service, request: Request) -> Reply:
    since_text = request.query_value("since") or "0"
    if not since_text.isdigit():
        raise ControlError("since must be a sequence number")
    path = request.query_value("path")
    entries = service.requests.entries(
        path=path.lstrip("/") if path is not None else None,
        method=request.query_value("method"),
        since=int(since_text),
    )
    return json_reply(200, {"requests": entries})


def clear_requests(service: Service, request: Request) -> Reply:
    service.requests.clear()
    return json_reply(200, {"ok": True})


def list_google(service: Service, request: Request) -> Reply:
    with service.store.transaction() as db:
        return json_reply(200, {"requests": google_auth.list_requests(db, service.now())})


def complete_google(service: Service, request: Request) -> Reply:
    body = _body(request)
    outcome = _text(body, "outcome", "complete")
    now = service.now()
    with service.store.transaction() as db:
        request_id = body.get("requestId")
        if request_id is None:
            request_id = google_auth.latest_pending_request(db, now)
            if request_id is None:
                raise ControlError("no Google sign-in request is pending")
        elif not isinstance(request_id, str):
            raise ControlError("requestId must be a text")
        try:
            google_auth.finish_request(db, request_id, outcome, _text(body, "email", service.demo["email"]), now)
        except google_auth.GoogleRequestError as error:
            raise ControlError(str(error)) from error
    return json_reply(200, {"ok": True, "requestId": request_id, "outcome": outcome})


def expire_sessions(service: Service, request: Request) -> Reply:
    body = _body(request)
    now = service.now()
    with service.store.transaction() as db:
        if "cookie" in body:
            count = sessions.expire_sessions(db, now, cookie_value=_text(body, "cookie"))
        elif "email" in body:
            account = accounts.find_account(db, _text(body, "email"))
            if account is None:
                raise ControlError("no account with that e-mail")
            count = sessions.expire_sessions(db, now, account_id=account["id"])
        else:
            count = sessions.expire_sessions(db, now)
    return json_reply(200, {"expired": count})


def clock(service: Service, request: Request) -> Reply:
    if request.method == "POST":
        advance = _body(request).get("advance")
        if isinstance(advance, bool) or not isinstance(advance, (int, float)) or advance < 0:
            raise ControlError("advance must be a number of seconds, at least 0")
        service.clock.advance(advance)
    return json_reply(200, {"now": service.now()})


ROUTES = {
    "health": {"GET": health},
    "demo": {"GET": demo},
    "reset": {"POST": reset},
    "seed": {"POST": seed},
    "script": {"GET": list_scripts, "POST": add_script, "DELETE": clear_scripts},
    "requests": {"GET": list_requests, "DELETE": clear_requests},
    "google": {"GET": list_google},
    "google/complete": {"POST": complete_google},
    "sessions/expire": {"POST": expire_sessions},
    "clock": {"GET": clock, "POST": clock},
    **CONTROL_ROUTES,
}


def handle(service, request: Request, routes: dict | None = None) -> Reply:
    if not is_loopback_peer(request.peer):
        return json_reply(403, {"error": "The control interface answers only on loopback."})
    if request.header("Origin") is not None:
        return json_reply(403, {"error": "The control interface does not answer browser pages."})
    name = request.path[len(PREFIX) :].strip("/")
    methods = (ROUTES if routes is None else routes).get(name)
    if methods is None:
        return json_reply(404, {"error": f"No control request {name!r}."})
    handler = methods.get(request.method)
    if handler is None:
        return method_not_allowed(list(methods))
    try:
        return handler(service, request)
    except ValueError as error:  # ControlError, and the seed errors of the endpoint modules
        return json_reply(400, {"error": str(error)})
