"""What the engine has learnt of designers' kerning: two ensembles of small
decision trees over the optical features of a pair (autokern_features), kept
in autokern_model.json beside this file.

Both were grown on the kerning of professionally kerned fonts (see
bench/autokern_train.py, which writes the file).  "restraint" tells how
likely a designer is to kern a pair of such shapes by 10 units per 1000 or
more; "size" tells how much a designer who does kern such a pair kerns it
(the logarithm of the value's size, per 1000 units).  Here the trees are only
walked.  Each tree sends a pair left when its feature is at most the node's
threshold, or, for a split by letters, when its letter is one of the node's
set (a glyph that is no letter goes the way the node says for missing
values); the score is the baseline plus the sum of the leaves reached.
"""

import json
import os
import threading

import numpy as np

from . import autokern_features as features

WALK_BLOCK = 512
BIN_BLOCK = 4096              # rows binned at once (and walked on one thread)
WALK_THREADS = max(1, min(4, (os.cpu_count() or 1) - 1))
_WALKERS = None
WALKER_NAME = "autokern-walk"


def _walkers():
    global _WALKERS
    if _WALKERS is None:
        from concurrent.futures import ThreadPoolExecutor

        _WALKERS = ThreadPoolExecutor(max_workers=WALK_THREADS, thread_name_prefix=WALKER_NAME)
    return _WALKERS


def _on_walker():
    """Whether this is one of the walkers' threads (which walk their own
    blocks themselves: waiting on the others could wait for ever)."""
    return threading.current_thread().name.startswith(WALKER_NAME)


LETTER_BITS = (1 << 26) - 1   # a-z
UNKNOWN = 62                  # the bit of a glyph that is no letter
NO_LETTER_BIN = 26            # the bin of a glyph that is no letter
LETTER_COLUMNS = [features.FEATURE_NAMES.index(name) for name in features.LETTER_NAMES]

MODEL_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "autokern_model.json")


class TreeModel:
    def __init__(self, data, names=None):
        names = list(data["features"] if names is None else names)
        if names != list(features.FEATURE_NAMES):
            raise ValueError("the kerning model was made for other features")
        nodes = data["nodes"]
        feature = np.asarray(nodes["feature"], dtype=np.int64)
        threshold = np.asarray(nodes["threshold"], dtype=float)
        left = np.asarray(nodes["left"], dtype=np.int64)
        right = np.asarray(nodes["right"], dtype=np.int64)
        value = np.asarray(nodes["value"], dtype=float)
        count = feature.size
        letters = np.asarray(nodes.get("letters", [0] * count), dtype=np.int64)
        missing_left = np.asarray(nodes.get("missingLeft", [0] * count), dtype=bool)
        categorical = np.asarray(nodes.get("categorical", [0] * count), dtype=bool)
        roots = np.asarray(data["roots"], dtype=np.int64)
        self.depth = int(data["depth"])
        self.baseline = float(data["baseline"])
        self.trees = int(roots.size)
        # Every tree is laid out as a complete binary tree of the model's
        # depth (the children of position p are 2p + 1 and 2p + 2), a leaf
        # above the last level standing in for all its descendants; a walk
        # is then the same few steps for every pair and tree.
        inner = 2 ** self.depth - 1
        self.feature = np.zeros((self.trees, inner), np.int32)
        self.threshold = np.full((self.trees, inner), np.inf)
        # A split by letters has no threshold (+inf, never passed) and goes
        # right unless the pair's letter is in its set; bit UNKNOWN of the set
        # says that a glyph which is no letter goes left.
        self.letters = np.zeros((self.trees, inner), np.int64)
        self.value = np.zeros((self.trees, inner + 1))
        for t, root in enumerate(roots):
            at = {0: int(root)}
            for position in range(inner):
                node = at[position]
                if feature[node] >= 0:
                    self.feature[t, position] = feature[node]
                    if categorical[node]:
                        self.letters[t, position] = (int(letters[node]) & LETTER_BITS) | (
                            (1 << UNKNOWN) if missing_left[node] else 0)
                    else:
                        self.threshold[t, position] = threshold[node]
                    at[2 * position + 1], at[2 * position + 2] = int(left[node]), int(right[node])
                else:
                    at[2 * position + 1] = at[2 * position + 2] = node
            for position in range(inner, 2 * inner + 1):
                node = at[position]
                if feature[node] >= 0:
                    raise ValueError("the kerning model's trees are deeper than it says")
                self.value[t, position - inner] = value[node]
        self.feature = self.feature.ravel()
        self.threshold = self.threshold.ravel()
        self.letters = self.letters.ravel()
        self.any_categorical = bool(categorical.any())
        self.value = self.value.ravel()
        self._make_bins()

    def _make_bins(self):
        """The walk's own form of the splits.  A feature's value is read as
        its bin, the number of the feature's thresholds below it (a letter
        feature as its letter, 0-25, or NO_LETTER_BIN), and every node as the
        row of `right` that says for each bin whether the walk goes right:
        x > t exactly when more of the feature's thresholds lie below x than
        below t.  One small integer per feature and one table look-up per
        node and pair, the same leaves as comparing the values themselves."""
        width = len(features.FEATURE_NAMES)
        numeric = np.isfinite(self.threshold) & (self.letters == 0)
        if np.isin(self.feature[numeric], LETTER_COLUMNS).any():
            raise ValueError("the kerning model compares a letter feature with a threshold")
        self.cuts = [np.unique(self.threshold[numeric & (self.feature == f)]) for f in range(width)]
        most = max([len(c) for c in self.cuts] + [NO_LETTER_BIN])
        self.stride = 1 << int(most).bit_length()   # bins 0..most, as a power of two
        self.bin_type = np.uint8 if self.stride <= 256 else np.uint16
        bins = np.arange(self.stride)
        right = np.zeros((self.feature.size, self.stride), bool)
        for node in np.nonzero(numeric)[0]:
            rank = np.searchsorted(self.cuts[self.feature[node]], self.threshold[node], "left")
            right[node] = bins > rank
        letter_bits = np.where(bins < NO_LETTER_BIN, np.left_shift(1, np.minimum(bins, 25)), 1 << UNKNOWN)
        for node in np.nonzero(self.letters)[0]:
            right[node] = (letter_bits & self.letters[node]) == 0
        self.right = right.ravel()
        self.bin_columns = [f for f in range(width) if len(self.cuts[f]) and f not in LETTER_COLUMNS]

    def predict(self, matrix):
        """Score per row of the (n, features) matrix."""
        n = matrix.shape[0]
        if n == 0 or self.trees == 0:
            return np.full(n, self.baseline)
        out = np.empty(n)

        def walk(start):
            part = self.binned(matrix[start:start + BIN_BLOCK])
            for at in range(0, part.shape[0], WALK_BLOCK):
                out[start + at:start + at + WALK_BLOCK] = self._walk(part[at:at + WALK_BLOCK])

        # Rows in blocks, so a walk's arrays stay small enough to be quick;
        # many blocks are walked on a few threads (numpy lets go of the
        # interpreter while it gathers and compares).
        starts = range(0, n, BIN_BLOCK)
        if len(starts) >= 2 and WALK_THREADS > 1 and not _on_walker():
            list(_walkers().map(walk, starts))
        else:
            for start in starts:
                walk(start)
        return out

    def binned(self, matrix):
        """The bins of a block of feature rows (see _make_bins)."""
        matrix = np.asarray(matrix, dtype=float)
        out = np.zeros(matrix.shape, self.bin_type)
        for column in self.bin_columns:
            values = matrix[:, column]
            # A value that is not a number is below every threshold, as
            # a comparison with it is never true.
            out[:, column] = np.where(np.isnan(values), 0, np.searchsorted(self.cuts[column], values, "left"))
        if self.any_categorical:
            letter = np.rint(matrix[:, LETTER_COLUMNS]).astype(np.int64)
            out[:, LETTER_COLUMNS] = np.where(letter >= 0, np.clip(letter, 0, 25), NO_LETTER_BIN)
        return out

    def _walk(self, bins):
        n, width = bins.shape
        flat = bins.ravel()
        inner = 2 ** self.depth - 1
        tree_base = (np.arange(self.trees, dtype=np.int32) * inner)[None, :]
        row_base = (np.arange(n, dtype=np.int32) * width)[:, None]
        position = np.zeros((n, self.trees), np.int32)
        for _ in range(self.depth):
            at = tree_base + position
            value = flat[row_base + self.feature[at]]
            position = 2 * position + 1 + self.right[at * self.stride + value]
        leaf = (position - inner) + (np.arange(self.trees, dtype=np.int32) * (inner + 1))[None, :]
        return self.baseline + self.value[leaf].sum(axis=1)

    def confidence(self, matrix):
        """Probability per row that the pair needs kerning (for restraint trees)."""
        return 1.0 / (1.0 + np.exp(-self.predict(matrix)))


class KerningModel:
    """The restraint and size trees of one model file."""

    def __init__(self, data):
        names = data["features"]
        self.restraint = TreeModel(data["restraint"], names)
        self.sizes = TreeModel(data["size"], names)

    def confidence(self, matrix):
        """Probability per row that a designer kerns the pair."""
        return self.restraint.confidence(matrix)

    def size(self, matrix):
        """Size per row (per 1000 units) of the kerning a designer who kerns
        the pair gives it."""
        return np.exp(self.sizes.predict(matrix))


_MODEL = None


def load_model():
    """The model of autokern_model.json, read once."""
    global _MODEL
    if _MODEL is None:
        with open(MODEL_PATH, encoding="utf-8") as handle:
            _MODEL = KerningModel(json.load(handle))
    return _MODEL
