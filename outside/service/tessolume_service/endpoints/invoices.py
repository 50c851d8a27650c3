"""The member's completed payments, "desktop-app/invoices.php".

GET answers {"invoices": [{purchase, paidAt, amountSubtotal, amountTax,
amountTotal, currency, number, url}]}, newest first; `url` is the invoice's
address at the payment provider, empty while it is being prepared. Member
session cookie and "X-Tessolume-Desktop: 1" required, as for the registry
(403 {"error": "desktop_header_required"}, 401 {"error": "not_signed_in" |
"session_expired"}).

The demo account holds three: a paid invoice, one still without `url` and
one without `number`. The control seed key "invoices" adds others:
[{email, purchase, paidAt, amountSubtotal?, amountTax?, amountTotal?,
currency?, number?, url?}] (a `url` of null means the provider's own
address for the number).
"""

from __future__ import annotations

import sqlite3

from .. import accounts
from ..messages import Reply, Request, json_reply
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS invoices (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    purchase TEXT NOT NULL,
    paid_at TEXT NOT NULL,
    amount_subtotal INTEGER NOT NULL,
    amount_tax INTEGER NOT NULL,
    amount_total INTEGER NOT NULL,
    currency TEXT NOT NULL,
    number TEXT NOT NULL,
    url TEXT NOT NULL
);
"""


def provider_address(service: Service, name: str) -> str:
    return f"{service.provider_root}invoices/{name}.pdf"


def store_invoice(db: sqlite3.Connection, account_id: int, record: dict) -> int:
    return int(db.execute(
        "INSERT INTO invoices (account_id, purchase, paid_at, amount_subtotal, amount_tax, amount_total, currency,"
        " number, url) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (account_id, record["purchase"], record["paidAt"], record["amountSubtotal"], record["amountTax"],
         record["amountTotal"], record["currency"], record["number"], record["url"]),
    ).lastrowid)


def list_invoices(service: Service, request: Request) -> Reply:
    with service.store.transaction() as db:
        account_id, reason = desktop.desktop_member(db, request, service.now())
        if account_id is None:
            return json_reply(403 if reason == "desktop_header_required" else 401, {"error": reason})
        rows = db.execute("SELECT * FROM invoices WHERE account_id = ? ORDER BY paid_at DESC, id DESC",
                          (account_id,)).fetchall()
    return json_reply(200, {"invoices": [{
        "purchase": row["purchase"], "paidAt": row["paid_at"], "amountSubtotal": row["amount_subtotal"],
        "amountTax": row["amount_tax"], "amountTotal": row["amount_total"], "currency": row["currency"],
        "number": row["number"], "url": row["url"],
    } for row in rows]})


def seed_demo_data(service: Service, db: sqlite3.Connection) -> None:
    account = accounts.find_account(db, service.demo["email"])
    if account is None or db.execute("SELECT 1 FROM invoices WHERE account_id = ?", (account["id"],)).fetchone():
        return
    for record in [
        {"purchase": "Tessolume Pro · yearly licence", "paidAt": "2026-03-01 10:00:00", "amountSubtotal": 9900,
         "amountTax": 2079, "amountTotal": 11979, "currency": "EUR", "number": "TL-2026-0001",
         "url": provider_address(service, "TL-2026-0001")},
        {"purchase": "Tessolume Pro · seat", "paidAt": "2026-04-12 08:30:00", "amountSubtotal": 4900,
         "amountTax": 1029, "amountTotal": 5929, "currency": "EUR", "number": "TL-2026-0002", "url": ""},
        {"purchase": "", "paidAt": "2025-12-20T16:45:00Z", "amountSubtotal": 1500, "amountTax": 0,
         "amountTotal": 1500, "currency": "USD", "number": "", "url": provider_address(service, "receipt-20251220")},
    ]:
        store_invoice(db, account["id"], record)


def seed_invoice(db: sqlite3.Connection, item, now: float) -> dict:
    if not isinstance(item, dict):
        raise ValueError("each invoice is a JSON object")
    account = accounts.find_account(db, str(item.get("email", "")))
    if account is None:
        raise ValueError("an invoice needs the e-mail of an existing account")
    record = {"purchase": item.get("purchase", "Tessolume"), "paidAt": item.get("paidAt", "2026-01-01 00:00:00"),
              "amountSubtotal": item.get("amountSubtotal", 0), "amountTax": item.get("amountTax", 0),
              "amountTotal": item.get("amountTotal", 0), "currency": item.get("currency", "EUR"),
              "number": item.get("number", ""), "url": item.get("url", "")}
    for key in ("purchase", "paidAt", "currency", "number", "url"):
        if not isinstance(record[key], str):
            raise ValueError(f"{key} must be a text")
    for key in ("amountSubtotal", "amountTax", "amountTotal"):
        if isinstance(record[key], bool) or not isinstance(record[key], int):
            raise ValueError(f"{key} must be a whole number")
    return {"id": store_invoice(db, account["id"], record)}


ROUTES = {"desktop-app/invoices.php": {"GET": list_invoices}}

SEEDS = {"invoices": seed_invoice}
