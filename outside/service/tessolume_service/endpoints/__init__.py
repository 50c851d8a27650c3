"""The endpoint groups. Each module may define:

- ROUTES: {path: {method: handler(service, request) -> Reply}}
- SCHEMA: the SQL of the tables it owns
- SEEDS: {key: seed(db, item, now)} for the control interface's seed request
- CONTROL_ROUTES: {path under "__control/": {method: handler(service, request) -> Reply}}
- PREFIX_ROUTES: {path prefix: {method: handler}} for paths no exact route names
- RESET: reset(service), called when the control interface resets the service
- seed_demo_data(service, db): what the demo account holds besides itself, seeded at every
  start and reset (it must add nothing the demo already has)
"""

from __future__ import annotations

from . import account, backup_key, desktop_session, forum, google_auth, invoices, load_history, login, project_registry, updates, website_forms

MODULES = [login, desktop_session, google_auth, website_forms, project_registry, load_history, backup_key, account, forum, invoices, updates]


def _merged(attribute: str) -> dict:
    merged: dict = {}
    for module in MODULES:
        for key, value in getattr(module, attribute, {}).items():
            if key in merged:
                raise RuntimeError(f"{attribute} entry {key!r} is defined twice")
            merged[key] = value
    return merged


ROUTES = _merged("ROUTES")
SEEDS = _merged("SEEDS")
CONTROL_ROUTES = _merged("CONTROL_ROUTES")
PREFIX_ROUTES = _merged("PREFIX_ROUTES")
RESETS = [module.RESET for module in MODULES if hasattr(module, "RESET")]
SCHEMAS = [module.SCHEMA for module in MODULES if hasattr(module, "SCHEMA")]


def seed_demo_extras(service, db) -> None:
    for module in MODULES:
        if hasattr(module, "seed_demo_data"):
            module.seed_demo_data(service, db)
