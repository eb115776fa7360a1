'use strict';
// ESLint's recommended rules, which find real faults, and the layout the
// package's JavaScript is written in. Checked by tests/style/check.sh eslint,
// which prints the eslint --fix command for the files that drift.
const js = require('@eslint/js');
const stylistic = require('@stylistic/eslint-plugin');
const globals = require('globals');

module.exports = [
    js.configs.recommended,
    {
        plugins: { '@stylistic': stylistic },
        rules: {
            // Four spaces; single quotes unless the string holds one; semicolons.
            '@stylistic/indent': ['error', 4],
            '@stylistic/quotes': ['error', 'single', { avoidEscape: true }],
            '@stylistic/semi': ['error', 'always'],
            '@stylistic/semi-spacing': 'error',
            '@stylistic/semi-style': 'error',
            // A trailing comma where a list ends on its own line, never before a bracket on the same line.
            '@stylistic/comma-dangle': ['error', 'only-multiline'],
            '@stylistic/comma-spacing': 'error',
            '@stylistic/comma-style': 'error',
            // `{ a, b }`, `[a, b]`, `(a) => a`, `function name(`, `function (`, `async () =>`.
            '@stylistic/object-curly-spacing': ['error', 'always'],
            '@stylistic/array-bracket-spacing': 'error',
            '@stylistic/block-spacing': 'error',
            '@stylistic/computed-property-spacing': 'error',
            '@stylistic/template-curly-spacing': 'error',
            '@stylistic/space-in-parens': 'error',
            '@stylistic/arrow-parens': 'error',
            '@stylistic/arrow-spacing': 'error',
            '@stylistic/space-before-function-paren': ['error', { anonymous: 'always', named: 'never', asyncArrow: 'always' }],
            '@stylistic/function-call-spacing': 'error',
            '@stylistic/key-spacing': 'error',
            '@stylistic/keyword-spacing': 'error',
            '@stylistic/space-infix-ops': 'error',
            '@stylistic/space-unary-ops': 'error',
            '@stylistic/space-before-blocks': 'error',
            '@stylistic/rest-spread-spacing': 'error',
            '@stylistic/no-multi-spaces': 'error',
            '@stylistic/spaced-comment': 'error',
            // Braces on the line that opens them; a short body may stay on one line.
            '@stylistic/brace-style': ['error', '1tbs', { allowSingleLine: true }],
            '@stylistic/padded-blocks': ['error', 'never'],
            '@stylistic/lines-between-class-members': ['error', 'always', { exceptAfterSingleLine: true }],
            // A wrapped line ends in its `+`, `&&` or `,`; a wrapped ?: starts its lines with ? and :.
            '@stylistic/operator-linebreak': ['error', 'after', { overrides: { '?': 'before', ':': 'before' } }],
            '@stylistic/dot-location': ['error', 'property'],
            '@stylistic/quote-props': ['error', 'as-needed'],
            '@stylistic/new-parens': 'error',
            '@stylistic/no-extra-semi': 'error',
            '@stylistic/no-floating-decimal': 'error',
            // LF, no tabs, no trailing blanks, one blank line at most, a newline at the end.
            '@stylistic/linebreak-style': 'error',
            '@stylistic/no-tabs': 'error',
            '@stylistic/no-trailing-spaces': 'error',
            '@stylistic/no-multiple-empty-lines': ['error', { max: 1, maxEOF: 0, maxBOF: 0 }],
            '@stylistic/eol-last': 'error',
        },
    },
    {
        files: ['**/*.js', '**/*.cjs'],
        languageOptions: { sourceType: 'commonjs', globals: globals.node },
    },
    {
        // ES modules: no require or __dirname.
        files: ['**/*.mjs'],
        languageOptions: { sourceType: 'module', globals: globals.nodeBuiltin },
    },
    {
        // The tests match non-ASCII text with [^\x00-\x7f].
        files: ['test/**'],
        rules: { 'no-control-regex': 'off' },
    },
];
