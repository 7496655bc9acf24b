// Libraries (the sound system above all) print on stderr. While a host owns the terminal that text
// would land in the middle of what it shows, so stderr goes to $QUILLMAR_LOG, or nowhere, until
// the host gives the terminal back.
#pragma once

namespace hosts {

// Points stderr elsewhere and gives a descriptor of where it pointed before (-1 when it could
// not be kept, and stderr is then left as it was).
int SetStderrAside();
// Points stderr back where `saved` says and closes `saved`, which becomes -1.
void PutStderrBack(int& saved);

}  // namespace hosts
