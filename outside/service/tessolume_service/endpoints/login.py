"""The website's login form ("login.php") and the page it sends members on to ("index.php").

GET shows the form with its anti-forgery token and starts a session cookie;
POST takes csrf_token, next, email and password. Accepted credentials end the
anonymous session, start a member session (a new cookie) and redirect; wrong
credentials or a token that does not match the session show the form again
with 200.
"""

from __future__ import annotations

import re

from .. import accounts, forms, sessions
from ..messages import Reply, Request, escape, html_reply, page, redirect
from ..service import Service

WRONG_CREDENTIALS = "The email or password is not correct."
DEFAULT_NEXT = "index.php"

_SAFE_NEXT = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._/-]*(\?[A-Za-z0-9._~%&=+-]*)?$")


def safe_next(value: str | None) -> str:
    """A same-site relative address to go on to; anything else becomes the default."""
    if value and _SAFE_NEXT.match(value) and "//" not in value and ".." not in value:
        return value
    return DEFAULT_NEXT


def _login_page(session, next_value: str, email: str = "", message: str | None = None) -> str:
    return page(
        "Sign in",
        forms.message_block(message)
        + '\n<form method="post" action="login.php">\n'
        + forms.token_field(session)
        + f'\n<input type="hidden" name="next" value="{escape(next_value)}">\n'
        + f'<label>Email <input type="email" name="email" value="{escape(email)}" autocomplete="username" required></label>\n'
        + '<label>Password <input type="password" name="password" autocomplete="current-password" required></label>\n'
        + '<button type="submit">Sign in</button>\n</form>\n'
        + '<p><a href="forgot-password.php">Forgot your password?</a> · <a href="register.php">Create account</a></p>',
    )


def show_login(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
    return html_reply(200, _login_page(session, safe_next(request.query_value("next"))), cookies)


def submit_login(service: Service, request: Request) -> Reply:
    fields = request.form()
    email = fields.get("email", "").strip()
    password = fields.get("password", "")
    next_value = safe_next(fields.get("next"))
    now = service.now()

    def expired(db):
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
        return html_reply(200, _login_page(session, next_value, email, forms.SESSION_EXPIRED), cookies)

    with service.store.transaction() as db:
        if forms.submitted_session(db, request, fields, now) is None:
            return expired(db)
        account = accounts.login_candidate(db, email)
    # The slow password check holds no transaction, so other requests (and
    # other logins) go on meanwhile; the second transaction then makes sure
    # that neither the form session nor the password changed in between.
    matches = accounts.password_matches(account, password)
    with service.store.transaction() as db:
        session = forms.submitted_session(db, request, fields, now)
        if session is None:
            return expired(db)
        if not matches or not accounts.still_the_same(db, account):
            return html_reply(200, _login_page(session, next_value, email, WRONG_CREDENTIALS))
        sessions.delete_session(db, request.cookies()[sessions.COOKIE_NAME])
        value, session = sessions.create_session(db, account["id"], service.settings.session_lifetime, now)
    return redirect("/" + next_value, 302, [sessions.session_cookie(value, session, now)])


def show_index(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id = sessions.member_account_id(db, request, now)
        account = accounts.account_by_id(db, account_id) if account_id is not None else None
    if account is None:
        return redirect("/login.php")
    label = accounts.display_name(account) or account["email"]
    return html_reply(200, page("Your account", f"<p>Signed in as {escape(label)}.</p>"))


ROUTES = {
    "login.php": {"GET": show_login, "POST": submit_login},
    "index.php": {"GET": show_index},
}
