#pragma once

/// A music server's library (Debian's supysonic on 127.0.0.1), each beside its reference:
/// binding an artist of 1,000 albums with covers against the same library as a folder
/// ("server-grid"), and Enter on an album to its first sound against libmpv loading the same
/// address ("server-play-start").
void ServerBench();
