"""How sure the engine is that a pair needs kerning at all: an ensemble of
small decision trees over the optical features of a pair (autokern_features),
kept in autokern_model.json beside this file.

The trees were grown on the kerning of professionally kerned fonts (see
bench/autokern_train.py, which writes the file): they tell how likely a
designer is to kern a pair of such shapes by 10 units per 1000 or more.
Here they are only walked.  Each tree sends a pair left when its feature is
at most the node's threshold; the score is the baseline plus the sum of the
leaves reached, and the confidence its logistic.
"""

import json
import os

import numpy as np

from . import autokern_features as features

MODEL_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "autokern_model.json")


class TreeModel:
    def __init__(self, data):
        names = list(data["features"])
        if names != list(features.FEATURE_NAMES):
            raise ValueError("the kerning model was made for other features")
        nodes = data["nodes"]
        self.feature = np.asarray(nodes["feature"], dtype=np.int64)
        self.threshold = np.asarray(nodes["threshold"], dtype=float)
        self.left = np.asarray(nodes["left"], dtype=np.int64)
        self.right = np.asarray(nodes["right"], dtype=np.int64)
        self.value = np.asarray(nodes["value"], dtype=float)
        self.roots = np.asarray(data["roots"], dtype=np.int64)
        self.depth = int(data["depth"])
        self.baseline = float(data["baseline"])
        self.leaf = self.feature < 0
        # Leaves point at themselves, so walking past them changes nothing.
        self.left = np.where(self.leaf, np.arange(self.leaf.size), self.left)
        self.right = np.where(self.leaf, np.arange(self.leaf.size), self.right)
        self.safe_feature = np.where(self.leaf, 0, self.feature)

    def predict(self, matrix):
        """Score per row of the (n, features) matrix."""
        n = matrix.shape[0]
        if n == 0 or self.roots.size == 0:
            return np.full(n, self.baseline)
        flat = np.ascontiguousarray(matrix, dtype=float).ravel()
        node = np.broadcast_to(self.roots, (n, self.roots.size)).copy()
        offsets = (np.arange(n) * matrix.shape[1])[:, None]
        for _ in range(self.depth):
            value = flat[offsets + self.safe_feature[node]]
            node = np.where(value <= self.threshold[node], self.left[node], self.right[node])
        return self.baseline + self.value[node].sum(axis=1)

    def confidence(self, matrix):
        """Probability per row that the pair needs kerning."""
        return 1.0 / (1.0 + np.exp(-self.predict(matrix)))


_MODEL = None


def load_model():
    """The model of autokern_model.json, read once."""
    global _MODEL
    if _MODEL is None:
        with open(MODEL_PATH, encoding="utf-8") as handle:
            _MODEL = TreeModel(json.load(handle))
    return _MODEL
