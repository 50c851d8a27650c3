"""Stand-in for the maker's web service: HTTPS on loopback with a SQLite store."""
