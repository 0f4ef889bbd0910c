#!/usr/bin/env python3
"""Tests of scripts/mutate's draw, its reasons for equivalent mutants and its per-folder table."""
import collections
import importlib.machinery
import importlib.util
import json
import os
import random
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader('mutate', os.path.join(HERE, 'mutate'))
_spec = importlib.util.spec_from_loader('mutate', _loader)
mutate = importlib.util.module_from_spec(_spec)
_loader.exec_module(mutate)


class Tree:
    """A scratch source tree that the script reads in place of the game's."""

    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        for path, text in files.items():
            full = os.path.join(self.dir.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        self.saved = mutate.ROOT
        mutate.ROOT = self.dir.name

    def close(self):
        mutate.ROOT = self.saved
        self.dir.cleanup()


def lines_of_sites(count):
    return ''.join(f'int f{i}() {{ return {i + 2}; }}\n' for i in range(count))


class Draw(unittest.TestCase):
    def setUp(self):
        # One file of one site line, one of 30, a comment-only file and a test file beside them.
        self.tree = Tree({
            'camera/small.cpp': '// only a comment\nint one() { return 7; }\n',
            'camera/rig/large.cpp': lines_of_sites(30),
            'camera/notes.h': '// nothing to change here\n',
            'camera/large_test.cpp': lines_of_sites(5),
            'audio/mix.cpp': lines_of_sites(4),
        })
        mutate._GRAPH.clear()  # the include graph is read once a tree
        self.sources = ['audio/mix.cpp', 'camera/large_test.cpp', 'camera/notes.h', 'camera/rig/large.cpp',
                        'camera/small.cpp']

    def tearDown(self):
        self.tree.close()

    def pools(self, paths, seed, each=True):
        groups = mutate.files_under([os.path.join(self.tree.dir.name, p) for p in paths], self.sources)
        return mutate.draw(groups, random.Random(seed), each)

    def test_a_folder_pool_holds_every_site_line_of_its_files_once(self):
        (label, pool), = self.pools(['camera'], 5)
        self.assertEqual(label, 'camera')
        lines = [(f, n) for _, f, n, _ in pool]
        expected = [('camera/small.cpp', 2)] + [('camera/rig/large.cpp', n) for n in range(1, 31)]
        self.assertCountEqual(lines, expected)  # the test file and the comment lines are left out
        self.assertTrue(all(group == 'camera' for group, _, _, _ in pool))

    def test_the_first_site_is_drawn_over_lines_not_over_files(self):
        # Over many seeds the one-line file comes first about 1 time in 31, never 1 in 2.
        firsts = collections.Counter(self.pools(['camera'], seed)[0][1][0][1] for seed in range(1240))
        self.assertLess(firsts['camera/small.cpp'], 100)
        self.assertGreater(firsts['camera/small.cpp'], 10)
        self.assertEqual(sum(firsts.values()), 1240)

    def test_the_same_seed_draws_the_same_sites(self):
        self.assertEqual([s[1:3] for s in self.pools(['camera'], 9)[0][1]],
                         [s[1:3] for s in self.pools(['camera'], 9)[0][1]])

    def test_each_keeps_one_pool_per_path_and_together_merges_them_once(self):
        each = self.pools(['camera', 'audio'], 3)
        self.assertEqual([(label, len(pool)) for label, pool in each], [('camera', 31), ('audio', 4)])
        (label, merged), = self.pools(['camera', 'audio', 'camera/small.cpp'], 3, each=False)
        self.assertEqual(label, 'camera audio camera/small.cpp')
        self.assertEqual(len(merged), 35)  # small.cpp's line counted once
        groups = collections.Counter(group for group, _, _, _ in merged)
        self.assertEqual(groups, {'camera': 31, 'audio': 4})


class TestOnlyHeaders(unittest.TestCase):
    def test_a_header_only_tests_include_is_left_out_of_the_draw(self):
        tree = Tree({'pad/node.h': 'inline int f() { return 3; }\n',
                     'pad/wrap.h': '#include "pad/node.h"\ninline int g() { return 4; }\n',
                     'pad/pad_test.cpp': '#include "pad/wrap.h"\n',
                     'pad/shared.h': 'inline int h() { return 5; }\n',
                     'pad/pad.cpp': '#include "shared.h"\nint k() { return 6; }\n',
                     'pad/pad2_test.cpp': '#include "pad/shared.h"\n',
                     'pad/alone.h': 'inline int m() { return 7; }\n'})
        mutate._GRAPH.clear()
        try:
            sources = ['pad/alone.h', 'pad/node.h', 'pad/pad.cpp', 'pad/pad2_test.cpp', 'pad/pad_test.cpp',
                       'pad/shared.h', 'pad/wrap.h']
            (label, files), = mutate.files_under([os.path.join(tree.dir.name, 'pad')], sources)
            self.assertEqual(files, ['pad/alone.h', 'pad/pad.cpp', 'pad/shared.h'])
        finally:
            mutate._GRAPH.clear()
            tree.close()


class Reasons(unittest.TestCase):
    def test_a_reason_is_parsed_from_its_line(self):
        reasons = mutate.parse_reasons([(1, 'camera/rig/large.cpp:12: < -> <=: the two meet only at the end: '
                                            'where both give 0')])
        self.assertEqual(reasons, {('camera/rig/large.cpp', 12, '< -> <='):
                                   'the two meet only at the end: where both give 0'})
        self.assertEqual(mutate.parse_reasons([(1, './a/b.cpp:3: statement removed: a second reset')]),
                         {('a/b.cpp', 3, 'statement removed'): 'a second reset'})

    def test_an_entry_without_a_reason_stops_the_run(self):
        for entry in ('a.cpp:3: 1 -> 0', 'a.cpp:3: 1 -> 0:   ', 'a.cpp: 1 -> 0: why', 'a.cpp:x: 1 -> 0: why', ''):
            with self.subTest(entry=entry), self.assertRaises(SystemExit):
                mutate.parse_reasons([(1, entry)])

    def test_a_reasons_file_skips_comments_and_blank_lines(self):
        with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
            f.write('# equivalent mutants\n\na.cpp:3: 1 -> 0: the value is only ever compared with zero\n')
        try:
            self.assertEqual(mutate.parse_reasons(mutate.read_reasons(f.name)),
                             {('a.cpp', 3, '1 -> 0'): 'the value is only ever compared with zero'})
        finally:
            os.remove(f.name)

    def test_only_a_survivor_with_a_reason_is_equivalent(self):
        rows = [row('a.cpp', 3, '1 -> 0', 'survived'), row('a.cpp', 4, '< -> <=', 'survived'),
                row('a.cpp', 5, '+ -> -', 'caught'), row('a.cpp', 3, '< -> <=', 'survived')]
        reasons = {('a.cpp', 3, '1 -> 0'): 'only its sign is read', ('a.cpp', 5, '+ -> -'): 'a wrong guess'}
        wrong = mutate.judge(rows, reasons)
        self.assertEqual([r['result'] for r in rows], ['equivalent', 'survived', 'caught', 'survived'])
        self.assertEqual(rows[0]['reason'], 'only its sign is read')
        self.assertEqual(wrong, [rows[2]])

    def test_a_reason_whose_line_moved_on_is_reported(self):
        tree = Tree({'a.cpp': 'int f() {\n    return x < 3;\n}\n'})
        try:
            self.assertEqual(mutate.stale_reasons({('a.cpp', 2, '< -> <='): 'r', ('a.cpp', 2, '3 -> 4'): 'r',
                                                   ('a.cpp', 1, '< -> <='): 'r', ('gone.cpp', 1, '1 -> 0'): 'r'}),
                             [('a.cpp', 1, '< -> <='), ('gone.cpp', 1, '1 -> 0')])
        finally:
            tree.close()


class NamedSites(unittest.TestCase):
    def test_a_named_site_is_tried_with_exactly_its_change(self):
        tree = Tree({'a.cpp': 'int f(int x) {\n    return x < 3;\n}\n'})
        try:
            (group, path, line, changes), = mutate.named_sites(['a.cpp:2: 3 -> 4'])
            self.assertEqual((group, path, line), ('a.cpp', 'a.cpp', 2))
            self.assertEqual([c.what for c in changes], ['3 -> 4'])
            for entry in ('a.cpp:2: 3 -> 5', 'a.cpp:1: 3 -> 4', 'gone.cpp:2: 3 -> 4', 'a.cpp 2 3 -> 4'):
                with self.subTest(entry=entry), self.assertRaises(SystemExit):
                    mutate.named_sites([entry])
        finally:
            tree.close()


class Runs(unittest.TestCase):
    """Which runs judge a file, and how the suite makes each (from its CMakeLists and ctest)."""

    GL_ENV = 'ASAN_OPTIONS=detect_leaks=0:abort_on_error=1'

    def setUp(self):
        self.tree = Tree({'CMakeLists.txt': (
            'dov_library(platform platform EXCLUDE "/platform/gl/")\n'
            'dov_library(platform_gl platform/gl DEPS platform)\n'
            'dov_library(desktop desktop DEPS platform_gl EXCLUDE "/desktop/gl_graphics_test\\\\.cpp$")\n'
            '# add_executable(commented_tests ${CMAKE_SOURCE_DIR}/desktop/old_test.cpp)\n'
            'add_executable(desktop_gl_tests ${CMAKE_SOURCE_DIR}/desktop/gl_graphics_test.cpp)\n'
            'dov_library(render render DEPS platform)\n'
            'dov_library(effects effects DEPS render)\n'
            'dov_library(camera camera DEPS render)\n')})
        self.libraries = mutate.read_libraries()
        self.plain, self.shadows = mutate.suite_runs(json.dumps({'tests': [
            test('platform_gl_tests.shard0', ['GTEST_TOTAL_SHARDS=2', 'GTEST_SHARD_INDEX=0', self.GL_ENV]),
            test('platform_gl_tests.shard1', ['GTEST_TOTAL_SHARDS=2', 'GTEST_SHARD_INDEX=1', self.GL_ENV]),
            test('GlBackendTest.Draws', [self.GL_ENV]),
            test('desktop_tests.shard0', ['GTEST_TOTAL_SHARDS=2', 'GTEST_SHARD_INDEX=0']),
            test('desktop_gl_tests.shard0', ['GTEST_SHARD_INDEX=0', self.GL_ENV]),
            test('render_tests.shard0', ['GTEST_SHARD_INDEX=0']),
            test('render_tests.gl-shadow0', ['DOV_TEST_GRAPHICS=gl', 'GTEST_SHARD_INDEX=0', self.GL_ENV]),
            test('render_tests.gl-shadow1', ['DOV_TEST_GRAPHICS=gl', 'GTEST_SHARD_INDEX=1', self.GL_ENV]),
            test('effects_tests.shard0', ['GTEST_SHARD_INDEX=0', self.GL_ENV]),
            test('camera_tests.shard0', ['GTEST_SHARD_INDEX=0']),
        ]}))

    def tearDown(self):
        self.tree.close()

    def runs(self, path, includers=()):
        mine, others = mutate.runs_of(path, self.libraries, self.plain, self.shadows, list(includers),
                                      mutate.folder_programs(self.libraries))
        return [r.label for r in mine], [r.label for r in others]

    def test_each_program_runs_once_whole_with_the_suites_variables_and_folder(self):
        self.assertEqual(sorted(self.plain), ['camera_tests', 'desktop_gl_tests', 'desktop_tests', 'effects_tests',
                                              'platform_gl_tests', 'render_tests'])
        gl = self.plain['platform_gl_tests']
        self.assertEqual((gl.env, gl.cwd), ({'ASAN_OPTIONS': 'detect_leaks=0:abort_on_error=1'}, '/build'))
        self.assertEqual(self.plain['desktop_tests'].env, {})
        shadow, = self.shadows
        self.assertEqual((shadow.target, shadow.label, shadow.env),
                         ('render_tests', 'render_tests (gl-shadow)',
                          {'DOV_TEST_GRAPHICS': 'gl', 'ASAN_OPTIONS': 'detect_leaks=0:abort_on_error=1'}))

    def test_a_folders_other_test_programs_and_the_shadow_runs_are_the_owners(self):
        self.assertEqual(mutate.folder_programs(self.libraries), {'desktop': ['desktop_gl_tests']})
        self.assertEqual(self.runs('desktop/gl_graphics.cpp'), (['desktop_tests', 'desktop_gl_tests'], []))
        # The backend's own program, its shadow runs, then the other programs that draw on Mesa.
        self.assertEqual(self.runs('platform/gl/gl_backend.cpp'),
                         (['platform_gl_tests', 'render_tests (gl-shadow)'], ['desktop_gl_tests', 'effects_tests']))
        self.assertEqual(self.runs('platform/clock.cpp'), (['platform_tests'], []))
        self.assertEqual(self.runs('camera/rig.cpp'), (['camera_tests'], []))

    def test_a_headers_includers_follow_once_each(self):
        self.assertEqual(self.runs('platform/gl/gl_backend.h', ['platform_gl', 'desktop', 'camera', 'effects']),
                         (['platform_gl_tests', 'render_tests (gl-shadow)'],
                          ['desktop_gl_tests', 'effects_tests', 'desktop_tests', 'camera_tests']))
        self.assertEqual(self.runs('render/texture.h', ['render', 'camera']), (['render_tests'], ['camera_tests']))


def test(name, environment):
    return {'name': name, 'properties': [{'name': 'ENVIRONMENT', 'value': environment},
                                         {'name': 'WORKING_DIRECTORY', 'value': '/build'}]}


def row(path, line, what, result, group='a'):
    return {'path': path, 'line': line, 'what': what, 'result': result, 'group': group}


class FolderTable(unittest.TestCase):
    def test_each_path_gets_its_row_and_the_total_follows(self):
        rows = ([row('camera/a.cpp', n, '1 -> 0', 'caught', 'camera/') for n in range(9)]
                + [row('camera/a.cpp', 20, '1 -> 0', 'caught (time-out)', 'camera/'),
                   row('camera/a.cpp', 21, '1 -> 0', 'survived', 'camera/'),
                   row('camera/a.cpp', 22, '1 -> 0', 'equivalent', 'camera/'),
                   row('camera/a.cpp', 23, '1 -> 0', 'not built', 'camera/'),
                   row('audio/b.cpp', 1, '1 -> 0', 'survived', 'audio/'),
                   row('audio/b.cpp', 2, '1 -> 0', 'no tests', 'audio/')])
        self.assertEqual(mutate.figures(rows, ['camera/', 'audio/', 'flow/']),
                         [('camera/', 12, 10, 1, 1, 1, 0), ('audio/', 1, 0, 1, 0, 0, 1),
                          ('flow/', 0, 0, 0, 0, 0, 0), (None, 13, 10, 2, 1, 1, 1)])
        table = mutate.folder_table(rows, ['camera/', 'audio/', 'flow/'])
        self.assertEqual([line.split() for line in table[1:]],
                         [['camera/', '12', '10', '1', '1', '91%', '1', '0'],
                          ['audio/', '1', '0', '1', '0', '0%', '0', '1'],
                          ['flow/', '0', '0', '0', '0', '-', '0', '0'],
                          ['all', '13', '10', '2', '1', '83%', '1', '1']])

    def test_one_path_has_no_total_row(self):
        rows = [row('camera/a.cpp', 1, '1 -> 0', 'caught', 'camera/')]
        self.assertEqual([line.split()[0] for line in mutate.folder_table(rows, ['camera/'])[1:]], ['camera/'])


if __name__ == '__main__':
    unittest.main()
