// Native-messaging host: relays validated frames between the browser
// extension and the desktop application. The relay arrives with the browser
// message records; until then the host refuses every start.
int main() { return 1; }
