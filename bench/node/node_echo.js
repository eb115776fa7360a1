'use strict';
// The bench's Node.js pipe floor: node.exe with no package, echoing each line
// the bench writes to its standard input from its 'data' handler, as the
// package's handler gets its helper's lines. What node's own read and write
// of a pipe cost, which the package can do nothing about.
//   node node_echo.js
// Writes "0" CR LF once it listens; ends when its standard input closes.
let rest = '';
process.stdin.on('data', (chunk) => {
    rest += chunk.toString('latin1');
    for (let at; (at = rest.indexOf('\n')) !== -1; rest = rest.slice(at + 1))
        process.stdout.write(rest.slice(0, at + 1));
});
process.stdout.write('0\r\n');
