import base64
import struct
import unittest
import urllib.parse
import zlib

from .support import ServiceTestCase

API = "desktop-app/forum-api.php"
DESKTOP = {"X-Tessolume-Desktop": "1"}


def png(width=1, height=1):
    """A small valid PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Forum(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.seed(accounts=[{"email": "writer@tessolume.test", "password": "writer password 1",
                             "forumNickname": "Writer"}])
        self.writer = self.member_client("writer@tessolume.test", "writer password 1")
        self.demo_client = self.member_client()

    def get(self, client, **query):
        reply = client.get(API + "?" + urllib.parse.urlencode(query), headers=DESKTOP)
        return reply

    def act(self, client, **body):
        return client.post(API, json=body, headers=DESKTOP)

    def test_default_categories_topics_paging_and_search(self):
        listing = self.get(self.writer, view="topics").json()
        self.assertEqual([c["slug"] for c in listing["categories"]], ["general", "kerning", "type-design"])
        self.assertEqual(listing["selectedCategory"], "general")
        self.assertEqual([t["subject"] for t in listing["topics"]], ["Welcome to the Tessolume community"])
        for i in range(12):
            reply = self.act(self.writer, action="createTopic", subject=f"Topic {i}", bodyHtml=f"<p>body {i}</p>",
                             images=[], categoryId=listing["categories"][1]["id"])
            self.assertEqual(reply.status, 200, reply.text)
        first = self.get(self.writer, view="topics", category="kerning", offset=0, limit=10).json()
        self.assertEqual((len(first["topics"]), first["hasMore"]), (10, True))
        rest = self.get(self.writer, view="topics", category="kerning", offset=10, limit=10).json()
        self.assertEqual((len(rest["topics"]), rest["hasMore"]), (3, False))
        found = self.get(self.writer, view="topics", search="body 1", offset=0, limit=10).json()
        self.assertEqual(sorted(t["subject"] for t in found["topics"]), ["Topic 1", "Topic 10", "Topic 11"])
        self.assertEqual(list(found["topics"][0]), ["id", "subject", "excerpt", "author", "createdAt", "replyCount"])

    def test_writing_needs_a_nickname_and_an_open_topic(self):
        listing = self.get(self.demo_client, view="topics").json()
        topic_id = listing["topics"][0]["id"]
        topic = self.get(self.demo_client, view="topic", topicId=topic_id).json()
        self.assertEqual((topic["canPost"], topic["nicknameRequired"]), (False, True))
        self.assertEqual(self.act(self.demo_client, action="createReply", topicId=topic_id, bodyHtml="<p>x</p>",
                                  images=[]).status, 403)
        seeded = self.seed(forum=[{"topics": [{"category": "general", "subject": "Closed", "status": "closed",
                                               "posts": [{"bodyHtml": "<p>closed</p>"}]}],
                                   "suspended": []}])
        closed = seeded["forum"][0]["topics"][0]["id"]
        self.assertEqual(self.get(self.writer, view="topic", topicId=closed).json()["topic"]["status"], "closed")
        self.assertEqual(self.act(self.writer, action="createReply", topicId=closed, bodyHtml="<p>x</p>").status, 403)
        self.seed(forum=[{"suspended": ["writer@tessolume.test"]}])
        topic = self.get(self.writer, view="topic", topicId=topic_id).json()
        self.assertEqual((topic["canPost"], topic["nicknameRequired"]), (False, False))

    def test_a_topic_with_an_image_votes_and_deletion(self):
        image = png(3, 2)
        reply = self.act(self.writer, action="createTopic", subject="Pictures", bodyHtml="<p>look</p>",
                         images=[{"name": "a.png", "base64": base64.b64encode(image).decode()}], categoryId=None)
        self.assertEqual(reply.status, 200, reply.text)
        topic_id = reply.json()["topicId"]
        self.assertEqual(self.act(self.demo_client, action="createReply", topicId=topic_id, bodyHtml="<p>x</p>",
                                  images=[]).status, 403)
        self.act(self.writer, action="createReply", topicId=topic_id, bodyHtml="<p>reply</p>", images=[])
        topic = self.get(self.writer, view="topic", topicId=topic_id).json()
        first, second = topic["posts"]
        self.assertTrue(first["isOwner"])
        url = urllib.parse.urlparse(first["images"][0]["url"])
        served = self.client().get(url.path.lstrip("/") + "?" + url.query)
        self.assertEqual((served.status, served.header("Content-Type"), served.body), (200, "image/png", image))
        self.assertEqual(self.act(self.demo_client, action="vote", postId=first["id"], vote=1).status, 403)
        too_big = base64.b64encode(b"\x89PNG\r\n\x1a\n" + b"0" * 614400).decode()
        self.assertEqual(self.act(self.writer, action="createReply", topicId=topic_id, bodyHtml="<p>x</p>",
                                  images=[{"name": "b.png", "base64": too_big}]).json()["error"],
                         "Images must be no larger than 600 KB.")
        self.assertEqual(self.act(self.writer, action="deletePost", postId=second["id"]).json()["topicDeleted"], False)
        self.assertEqual(self.act(self.demo_client, action="deletePost", postId=first["id"]).status, 403)
        self.assertEqual(self.act(self.writer, action="deletePost", postId=first["id"]).json()["topicDeleted"], True)
        self.assertEqual(self.get(self.writer, view="topic", topicId=topic_id).status, 404)

    def test_refusals(self):
        self.assertEqual(self.writer.get(API + "?view=topics").status, 403)
        self.assertEqual(self.client().get(API + "?view=topics", headers=DESKTOP).status, 401)
        self.assertEqual(self.get(self.writer, view="thread").status, 400)


if __name__ == "__main__":
    unittest.main()
