"""The community forum, "desktop-app/forum-api.php", and its images,
"desktop-app/forum-image.php?id=N".

GET ?view=topics&category=&search=&offset=&limit= answers {categories,
selectedCategory, hasMore, topics}; GET ?view=topic&topicId= answers {topic,
posts, canPost, nicknameRequired}. POST takes {action, …}: "vote" {postId,
vote: 1 | -1}, "deletePost" {postId} (one's own; the topic goes with its
first post or its last remaining one), "createTopic" {subject, bodyHtml,
images, categoryId}, "createReply" {topicId, bodyHtml, images}. Images are
[{name, base64}], JPEG or PNG, at most 3 of at most 614,400 bytes each.

Writing needs a forum nickname (`canPost`; `nicknameRequired` without one)
and no suspension; a topic whose status is not "open" takes no replies.
Member session cookie and "X-Tessolume-Desktop: 1" required for the API;
refusals are {"error": sentence} with a 4xx status. Bodies are stored as
the member wrote them: the page sanitises what it shows.

Categories and two topics are made on the first request when the store has
no category; the control seed key "forum" {categories, topics, suspended}
sets its own instead.
"""

from __future__ import annotations

import base64
import binascii
import sqlite3

from .. import accounts
from ..messages import Reply, Request, json_reply
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS forum_categories (
    id INTEGER PRIMARY KEY,
    slug TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS forum_topics (
    id INTEGER PRIMARY KEY,
    category_id INTEGER NOT NULL REFERENCES forum_categories(id) ON DELETE CASCADE,
    subject TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS forum_posts (
    id INTEGER PRIMARY KEY,
    topic_id INTEGER NOT NULL REFERENCES forum_topics(id) ON DELETE CASCADE,
    author TEXT NOT NULL,
    account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    body_html TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS forum_images (
    id INTEGER PRIMARY KEY,
    post_id INTEGER NOT NULL REFERENCES forum_posts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    content_type TEXT NOT NULL,
    bytes BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS forum_votes (
    post_id INTEGER NOT NULL REFERENCES forum_posts(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    vote INTEGER NOT NULL,
    PRIMARY KEY (post_id, account_id)
);
CREATE TABLE IF NOT EXISTS forum_suspensions (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE
);
"""

API = "desktop-app/forum-api.php"
IMAGE = "desktop-app/forum-image.php"
MAX_IMAGES = 3
MAX_IMAGE_BYTES = 614400
MAX_SUBJECT = 180
EXCERPT = 160
DEFAULT_LIMIT = 10
TEAM = "Tessolume Team"

DEFAULT_CATEGORIES = [("general", "General"), ("kerning", "Kerning"), ("type-design", "Type design")]
DEFAULT_TOPICS = [
    ("general", "Welcome to the Tessolume community",
     "<p>Introduce yourself and tell us what you are designing.</p>"),
    ("kerning", "How do you kern figures?",
     "<p>Do you give <b>tabular</b> figures any kerning at all, or only the proportional ones?</p>"),
]

REFUSALS = {
    "desktop_header_required": (403, "This address answers the Tessolume desktop application only."),
    "not_signed_in": (401, "Sign in to use the community forum."),
    "session_expired": (401, "Your session has expired. Sign in again."),
}


class Refusal(Exception):
    def __init__(self, status: int, sentence: str):
        super().__init__(sentence)
        self.status = status
        self.sentence = sentence


def _time_text(seconds: int) -> str:
    import time

    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))


def _excerpt(body_html: str) -> str:
    import html
    import re

    text = html.unescape(re.sub(r"<[^>]*>", " ", body_html))
    text = " ".join(text.split())
    return text if len(text) <= EXCERPT else text[: EXCERPT - 1].rstrip() + "…"


def ensure_defaults(db: sqlite3.Connection, now: float) -> None:
    if db.execute("SELECT 1 FROM forum_categories LIMIT 1").fetchone():
        return
    for position, (slug, name) in enumerate(DEFAULT_CATEGORIES):
        db.execute("INSERT INTO forum_categories (slug, name, position) VALUES (?, ?, ?)", (slug, name, position))
    for offset, (slug, subject, body) in enumerate(DEFAULT_TOPICS):
        _insert_topic(db, slug, subject, body, TEAM, None, int(now) - 86400 * (len(DEFAULT_TOPICS) - offset))


def _insert_topic(db, slug, subject, body, author, account_id, created, status="open") -> int:
    category = db.execute("SELECT id FROM forum_categories WHERE slug = ?", (slug,)).fetchone()
    if category is None:
        raise ValueError(f"no forum category {slug!r}")
    topic_id = db.execute(
        "INSERT INTO forum_topics (category_id, subject, status, created_at) VALUES (?, ?, ?, ?)",
        (category["id"], subject, status, created),
    ).lastrowid
    db.execute(
        "INSERT INTO forum_posts (topic_id, author, account_id, body_html, created_at) VALUES (?, ?, ?, ?, ?)",
        (topic_id, author, account_id, body, created),
    )
    return int(topic_id)


def _categories(db) -> list[dict]:
    rows = db.execute(
        "SELECT c.id, c.slug, c.name, (SELECT COUNT(*) FROM forum_topics t WHERE t.category_id = c.id) AS n"
        " FROM forum_categories c ORDER BY c.position, c.id"
    ).fetchall()
    return [{"id": r["id"], "slug": r["slug"], "name": r["name"], "topic_count": r["n"]} for r in rows]


def _whole(text: str | None, default: int, maximum: int) -> int:
    if text is None or text == "":
        return default
    if not text.isdigit():
        raise Refusal(400, "The forum request is invalid.")
    return min(int(text), maximum)


def _topics(db, request: Request) -> dict:
    categories = _categories(db)
    search = (request.query_value("search") or "").strip()
    offset = _whole(request.query_value("offset"), 0, 2**31)
    limit = max(1, _whole(request.query_value("limit"), DEFAULT_LIMIT, 100))
    wanted = request.query_value("category") or ""
    selected = next((c for c in categories if c["slug"] == wanted), None)
    if selected is None and not search:
        selected = categories[0] if categories else None
    where, values = [], []
    if search:
        where.append("(t.subject LIKE ? ESCAPE '\\' OR EXISTS (SELECT 1 FROM forum_posts p WHERE p.topic_id = t.id"
                     " AND p.body_html LIKE ? ESCAPE '\\'))")
        pattern = "%" + search.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"
        values += [pattern, pattern]
    if selected is not None and (wanted or not search):
        where.append("t.category_id = ?")
        values.append(selected["id"])
    sql = "SELECT t.* FROM forum_topics t" + (" WHERE " + " AND ".join(where) if where else "")
    rows = db.execute(sql + " ORDER BY t.created_at DESC, t.id DESC LIMIT ? OFFSET ?",
                      (*values, limit + 1, offset)).fetchall()
    topics = []
    for row in rows[:limit]:
        first = db.execute("SELECT * FROM forum_posts WHERE topic_id = ? ORDER BY id LIMIT 1", (row["id"],)).fetchone()
        count = db.execute("SELECT COUNT(*) FROM forum_posts WHERE topic_id = ?", (row["id"],)).fetchone()[0]
        topics.append({
            "id": row["id"], "subject": row["subject"], "excerpt": _excerpt(first["body_html"]) if first else "",
            "author": first["author"] if first else "", "createdAt": _time_text(row["created_at"]),
            "replyCount": max(0, count - 1),
        })
    return {"categories": categories, "selectedCategory": selected["slug"] if selected and (wanted or not search) else "",
            "hasMore": len(rows) > limit, "topics": topics}


def _member_state(db, account_id: int) -> tuple[str, bool]:
    account = accounts.account_by_id(db, account_id)
    suspended = db.execute("SELECT 1 FROM forum_suspensions WHERE account_id = ?", (account_id,)).fetchone()
    return account["forum_nickname"], suspended is not None


def _topic(db, request: Request, account_id: int, root: str) -> dict:
    topic_id = _whole(request.query_value("topicId"), -1, 2**62)
    topic = db.execute("SELECT * FROM forum_topics WHERE id = ?", (topic_id,)).fetchone()
    if topic is None:
        raise Refusal(404, "This topic does not exist.")
    nickname, suspended = _member_state(db, account_id)
    posts = []
    for row in db.execute("SELECT * FROM forum_posts WHERE topic_id = ? ORDER BY id", (topic_id,)).fetchall():
        votes = {v: n for v, n in db.execute(
            "SELECT vote, COUNT(*) FROM forum_votes WHERE post_id = ? GROUP BY vote", (row["id"],)).fetchall()}
        images = [{"url": f"{root}{IMAGE}?id={image['id']}"} for image in db.execute(
            "SELECT id FROM forum_images WHERE post_id = ? ORDER BY id", (row["id"],)).fetchall()]
        owner = row["account_id"] == account_id
        posts.append({
            "id": row["id"], "author": row["author"], "createdAt": _time_text(row["created_at"]),
            "bodyHtml": row["body_html"], "images": images, "goodVotes": votes.get(1, 0), "badVotes": votes.get(-1, 0),
            "canVote": bool(nickname) and not suspended and not owner, "isOwner": owner, "deleted": False,
        })
    return {
        "topic": {"id": topic["id"], "subject": topic["subject"], "replyCount": max(0, len(posts) - 1),
                  "status": topic["status"]},
        "posts": posts,
        "canPost": bool(nickname) and not suspended,
        "nicknameRequired": not nickname,
    }


def _images(value) -> list[tuple[str, str, bytes]]:
    if value is None:
        return []
    if not isinstance(value, list):
        raise Refusal(400, "The images are invalid.")
    if len(value) > MAX_IMAGES:
        raise Refusal(422, "Upload a maximum of 3 images.")
    images = []
    for item in value:
        if not isinstance(item, dict) or not isinstance(item.get("name"), str) or not isinstance(item.get("base64"), str):
            raise Refusal(400, "The images are invalid.")
        try:
            data = base64.b64decode(item["base64"], validate=True)
        except (binascii.Error, ValueError):
            raise Refusal(400, "The images are invalid.") from None
        if len(data) > MAX_IMAGE_BYTES:
            raise Refusal(422, "Images must be no larger than 600 KB.")
        if data.startswith(b"\x89PNG\r\n\x1a\n"):
            kind = "image/png"
        elif data.startswith(b"\xff\xd8\xff"):
            kind = "image/jpeg"
        else:
            raise Refusal(422, "Images must be JPG or PNG files.")
        images.append((item["name"][:200], kind, data))
    return images


def _body(body: dict) -> str:
    text = body.get("bodyHtml")
    if not isinstance(text, str) or not _excerpt(text):
        raise Refusal(422, "Write a message before publishing.")
    return text


def _writer(db, account_id: int) -> str:
    nickname, suspended = _member_state(db, account_id)
    if not nickname:
        raise Refusal(403, "Choose your permanent Forum Nickname in Member account before publishing a post.")
    if suspended:
        raise Refusal(403, "Your forum access is suspended.")
    return nickname


def _post(db, topic_id: int, author: str, account_id: int, body_html: str, images, now: float) -> None:
    post_id = db.execute(
        "INSERT INTO forum_posts (topic_id, author, account_id, body_html, created_at) VALUES (?, ?, ?, ?, ?)",
        (topic_id, author, account_id, body_html, int(now)),
    ).lastrowid
    for name, kind, data in images:
        db.execute("INSERT INTO forum_images (post_id, name, content_type, bytes) VALUES (?, ?, ?, ?)",
                   (post_id, name, kind, data))


def _action(db, account_id: int, body: dict, now: float) -> dict:
    action = body.get("action")
    if action == "vote":
        post = db.execute("SELECT * FROM forum_posts WHERE id = ?", (body.get("postId"),)).fetchone()
        if post is None or body.get("vote") not in (1, -1) or isinstance(body.get("vote"), bool):
            raise Refusal(400, "The vote is invalid.")
        nickname, suspended = _member_state(db, account_id)
        if not nickname or suspended or post["account_id"] == account_id:
            raise Refusal(403, "You cannot vote on this post.")
        db.execute("INSERT INTO forum_votes (post_id, account_id, vote) VALUES (?, ?, ?)"
                   " ON CONFLICT (post_id, account_id) DO UPDATE SET vote = excluded.vote",
                   (post["id"], account_id, body["vote"]))
        return {"ok": True}
    if action == "deletePost":
        post = db.execute("SELECT * FROM forum_posts WHERE id = ?", (body.get("postId"),)).fetchone()
        if post is None or post["account_id"] != account_id:
            raise Refusal(403, "You can delete only your own posts.")
        first = db.execute("SELECT id FROM forum_posts WHERE topic_id = ? ORDER BY id LIMIT 1",
                           (post["topic_id"],)).fetchone()
        db.execute("DELETE FROM forum_posts WHERE id = ?", (post["id"],))
        remaining = db.execute("SELECT COUNT(*) FROM forum_posts WHERE topic_id = ?", (post["topic_id"],)).fetchone()[0]
        deleted = first["id"] == post["id"] or remaining == 0
        if deleted:
            db.execute("DELETE FROM forum_topics WHERE id = ?", (post["topic_id"],))
        return {"ok": True, "topicDeleted": deleted}
    if action == "createTopic":
        author = _writer(db, account_id)
        subject = body.get("subject")
        if not isinstance(subject, str) or not subject.strip():
            raise Refusal(422, "Write a subject before publishing.")
        if len(subject) > MAX_SUBJECT:
            raise Refusal(422, "A subject has at most 180 characters.")
        text, images = _body(body), _images(body.get("images"))
        category_id = body.get("categoryId")
        category = db.execute("SELECT slug FROM forum_categories WHERE id = ?", (category_id,)).fetchone() \
            if category_id is not None else db.execute(
                "SELECT slug FROM forum_categories ORDER BY position, id LIMIT 1").fetchone()
        if category is None:
            raise Refusal(422, "Choose a category.")
        topic_id = _insert_topic(db, category["slug"], subject.strip(), text, author, account_id, int(now))
        first = db.execute("SELECT id FROM forum_posts WHERE topic_id = ?", (topic_id,)).fetchone()
        for name, kind, data in images:
            db.execute("INSERT INTO forum_images (post_id, name, content_type, bytes) VALUES (?, ?, ?, ?)",
                       (first["id"], name, kind, data))
        return {"ok": True, "topicId": topic_id}
    if action == "createReply":
        author = _writer(db, account_id)
        topic = db.execute("SELECT * FROM forum_topics WHERE id = ?", (body.get("topicId"),)).fetchone()
        if topic is None:
            raise Refusal(404, "This topic does not exist.")
        if topic["status"] != "open":
            raise Refusal(403, "This topic is closed.")
        _post(db, topic["id"], author, account_id, _body(body), _images(body.get("images")), now)
        return {"ok": True, "topicId": topic["id"]}
    raise Refusal(400, "Unknown forum action.")


def _answer(service: Service, request: Request, work) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        ensure_defaults(db, now)
        account_id, reason = desktop.desktop_member(db, request, now)
        if account_id is None:
            status, sentence = REFUSALS[reason]
            return json_reply(status, {"error": sentence})
        try:
            return json_reply(200, work(db, account_id, now))
        except Refusal as refusal:
            return json_reply(refusal.status, {"error": refusal.sentence})


def get_api(service: Service, request: Request) -> Reply:
    def work(db, account_id, now):
        view = request.query_value("view")
        if view == "topics":
            return _topics(db, request)
        if view == "topic":
            return _topic(db, request, account_id, service.root_url)
        raise Refusal(400, "Unknown forum view.")

    return _answer(service, request, work)


def post_api(service: Service, request: Request) -> Reply:
    def work(db, account_id, now):
        body = desktop.json_object_body(request)
        if body is None:
            raise Refusal(400, "The forum request is invalid.")
        return _action(db, account_id, body, now)

    return _answer(service, request, work)


def get_image(service: Service, request: Request) -> Reply:
    with service.store.transaction() as db:
        row = db.execute("SELECT content_type, bytes FROM forum_images WHERE id = ?",
                         (request.query_value("id"),)).fetchone()
    if row is None:
        return json_reply(404, {"error": "No such image."})
    return Reply(200, [("Content-Type", row["content_type"]), ("Cache-Control", "max-age=3600"),
                       ("X-Content-Type-Options", "nosniff")], bytes(row["bytes"]))


def seed_forum(db: sqlite3.Connection, item, now: float) -> dict:
    """Control seed: {categories: [{slug, name}], topics: [{category, subject, status?, createdAt?,
    posts: [{author?, email?, bodyHtml, createdAt?}]}], suspended: [email]}. Categories replace the
    defaults (and their topics) when given."""
    if not isinstance(item, dict):
        raise ValueError("the forum seed is a JSON object")
    answer: dict = {"categories": [], "topics": []}
    if item.get("categories"):
        db.execute("DELETE FROM forum_categories")
        for position, category in enumerate(item["categories"]):
            cursor = db.execute("INSERT INTO forum_categories (slug, name, position) VALUES (?, ?, ?)",
                                (str(category["slug"]), str(category["name"]), position))
            answer["categories"].append({"slug": category["slug"], "id": cursor.lastrowid})
    else:
        ensure_defaults(db, now)
    for index, topic in enumerate(item.get("topics", [])):
        posts = topic.get("posts") or []
        if not posts:
            raise ValueError("a seeded topic needs a post")
        created = int(topic.get("createdAt", int(now) - 3600 + index))
        first, *rest = posts

        def author_of(post):
            account = accounts.find_account(db, post["email"]) if post.get("email") else None
            if post.get("email") and account is None:
                raise ValueError("a seeded post names an unknown account")
            return (post.get("author") or (account["forum_nickname"] if account else TEAM)), (
                account["id"] if account else None)

        name, account_id = author_of(first)
        topic_id = _insert_topic(db, topic["category"], topic["subject"], first["bodyHtml"], name, account_id,
                                 created, topic.get("status", "open"))
        post_ids = [db.execute("SELECT id FROM forum_posts WHERE topic_id = ?", (topic_id,)).fetchone()["id"]]
        for offset, post in enumerate(rest):
            name, account_id = author_of(post)
            post_ids.append(db.execute(
                "INSERT INTO forum_posts (topic_id, author, account_id, body_html, created_at) VALUES (?, ?, ?, ?, ?)",
                (topic_id, name, account_id, post["bodyHtml"], int(post.get("createdAt", created + offset + 1))),
            ).lastrowid)
        answer["topics"].append({"id": topic_id, "posts": post_ids})
    for email in item.get("suspended", []):
        account = accounts.find_account(db, email)
        if account is None:
            raise ValueError("a suspension names an unknown account")
        db.execute("INSERT OR IGNORE INTO forum_suspensions (account_id) VALUES (?)", (account["id"],))
    return answer


ROUTES = {API: {"GET": get_api, "POST": post_api}, IMAGE: {"GET": get_image}}

SEEDS = {"forum": seed_forum}
