'use strict';
// The package's rules, for the bench's Node.js peers too.
module.exports = require('../../packages/node/eslint.config.js');
