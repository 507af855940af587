#pragma once

/// Enter on an artist of 10,000 albums to its grid on view, against listing the artist's
/// folder in the file manager's order and checking each album's cover file.
void GridTenThousandBench();
