#pragma once
// The texts the login, registration, domain and password-recovery windows show,
// in one place so every front end words them the same. UTF-8. Each message is
// paired with its title where it has one.

#include <array>
#include <string_view>

namespace corvane::net::texts {

// Security questions; the index 0..9 travels in tag 100.
inline constexpr std::array<std::string_view, 10> kSecurityQuestions = {
    "你在哪所中学读初中？", "你的宠物叫什么名字？", "你最喜欢的音乐是？",
    "你最喜欢的球队是？",   "你最喜欢的书是？",     "你最好的朋友是？",
    "你的出生年月是？",     "你爱人的名字是？",     "你父亲的名字是？",
    "你母亲的名字是？"};

// --- Login ---
inline constexpr std::string_view kLoginFailedTitle = "登录失败";
inline constexpr std::string_view kLoginRefused = "登录失败,请您检查用户名与密码是否正确!";
inline constexpr std::string_view kLoginNoReply = "登录失败,可能服务器正繁忙,请稍后再试!";
inline constexpr std::string_view kLoginWindowCaption = "登陆 Corvane";
inline constexpr std::string_view kEmptyAccountTitle = "寻呼号错误";
inline constexpr std::string_view kEmptyAccount = "寻呼号不能为空,请重新输入!";
inline constexpr std::string_view kSetServerCaption = "设置服务器";
inline constexpr std::string_view kEmptyServerTitle = "出错";
inline constexpr std::string_view kEmptyServer = "服务器IP不能为空,请重新输入!";
inline constexpr std::string_view kNewVersionTitle = "更新版本";
inline constexpr std::string_view kNewVersion =
    "Corvane有最新版本可下载,请下载更新!\r\n\r\n注意:请在下载完成前把其它打开的Corvane退出!";
// The same notice on the main window.
inline constexpr std::string_view kNewVersionMain =
    "岚川有最新版本可下载,请下载更新!\r\n\r\n注意:请在下载完成前把其它打开的岚川退出!";

// --- Ban ---
inline constexpr std::string_view kBannedTitle = "屏闭";
inline constexpr std::string_view kBannedAtStart =
    "您已被屏闭,不能再使用岚川,有问题请联系岚川发行商!";
inline constexpr std::string_view kBannedNow = "您已被屏闭,不能再使用岚川!";

// --- Registration wizard ---
inline constexpr std::string_view kErrorTitle = "出错";
inline constexpr std::string_view kAskDomainTitle = "提示注册";
inline constexpr std::string_view kAskDomain =
    "您未注册岚川域名,是否现在注册?\r\n\r\n注:要建立岚川个人电台或岚川个人翻唱主页均需要注册岚川域名!";
inline constexpr std::string_view kBadDomainTitle = "格式错误";
// "域名: " + name + kBadDomainTail
inline constexpr std::string_view kBadDomainHead = "域名: ";
inline constexpr std::string_view kBadDomainTail = " 格式错误,长度必须小于等于20,不能包含\".\"和\"/\"!";
inline constexpr std::string_view kBadPassword =
    "密码出错或密码确认出错,请重新输入!\r\n\r\n注：密码不能为空且不能包括空格,另请检查密码确认是否正确.";
inline constexpr std::string_view kBadCode =
    "较验码不正确,请重新输入!\r\n\r\n注：请把\"红色\"较验码数字输入前面的较验框中";
inline constexpr std::string_view kEmptyAnswer =
    "密码提示答案不能为空!\r\n\r\n注：密码提示可用来取回您丢失的密码!";
inline constexpr std::string_view kEmptyIdCard =
    "证件号码不能为空!\r\n\r\n注：证件号码将用来修改密码保护!";
inline constexpr std::string_view kSameMinute =
    "为了保证岚川资源,每分钟只能注册一个帐号,请稍后再注册.";
inline constexpr std::string_view kTooManyToday = "您今天注册了太多的帐号了,暂停止注册.";
inline constexpr std::string_view kConfirmTitle = "确认";
inline constexpr std::string_view kConfirmRegister =
    "密码保护与密码请牢记,确定信息正确,请按\"是\"开始注册帐号.\r\n\r\n注:密码保护的\"问题\"与\"答案\"将保护您的密码,以后忘记密码可用它取回密码\r\n   \"证件号码\"可用来修改您的密码保护!";
inline constexpr std::string_view kRegisterOk = "审请成功!您的注册号为:";
inline constexpr std::string_view kRegisterCodeError = "较验码出错,无法注册!";
inline constexpr std::string_view kRegisterFailed = "申请失败,可能服务器正忙!";
inline constexpr std::string_view kRegisterNumberFailed = "失败!!";
inline constexpr std::string_view kDomainRegistered = "恭喜岚川域名注册成功,请牢记！";
inline constexpr std::string_view kDomainExists = "注册域名已存在,可登录后再注册";
inline constexpr std::string_view kNoDomain = "未注册岚川域名,可登录后再注册";

// --- Personal domain (wizard "检测", Options page "注册") ---
inline constexpr std::string_view kTooManyDomainsTitle = "不能注册";
inline constexpr std::string_view kTooManyDomains = "每台机器只允许最多注册10个岚川域名,不能再注册!";
// "域名: http://" + name + suffix + tail
inline constexpr std::string_view kDomainAddressHead = "域名: http://";
inline constexpr std::string_view kDomainFreeTitle = "可以注册";
inline constexpr std::string_view kDomainFreeTail = " 暂没有注册,您现可以注册!";
inline constexpr std::string_view kDomainTakenTitle = "不可以注册";
inline constexpr std::string_view kDomainTakenTail = " 已被注册,不可以再注册!";
inline constexpr std::string_view kDomainRegisterOkTitle = "注册成功";
inline constexpr std::string_view kDomainRegisterOkHead = "恭喜!域名: http://";
inline constexpr std::string_view kDomainRegisterOkTail = " 注册成功,请牢记!";
inline constexpr std::string_view kDomainRegisterFailedTitle = "注册失败";
inline constexpr std::string_view kDomainRegisterFailedTail = " 已被注册,请重新注册!";
// No answer from the server to a domain request (the server could not be asked,
// so the name is reported neither free nor taken).
inline constexpr std::string_view kDomainNoReply = "域名检测失败,可能服务器繁忙,请稍后再试!";
inline constexpr std::string_view kUnregisteredDomain = "未注册岚川域名";

// --- Password recovery ---
inline constexpr std::string_view kRecoveryCaption = "忘记密码";
inline constexpr std::string_view kRecoveryNoAccount = "请输入您要取回密码的帐号!";
inline constexpr std::string_view kRecoveryNoAnswer = "请输入密码答案,密码答案不能为空!";
inline constexpr std::string_view kRecoveryBadPassword = "您的新密码输入的不正确,请重新输入!";
inline constexpr std::string_view kRecoveryOkTitle = "成功";
inline constexpr std::string_view kRecoveryOk = "修改密码成功,请记住您修改的密码!";
inline constexpr std::string_view kRecoveryRefused =
    "修改密码失败,您的密码保护问题与答案不正确,请重新输入!";
inline constexpr std::string_view kRecoveryNoReply = "修改密码失败,可能服务器繁忙,请稍后再试!";

// --- Cover-song upload refusal of a blocked name ---
inline constexpr std::string_view kBlockedNameTitle = "不能上传";
inline constexpr std::string_view kBlockedName = "您的文件名中包含非法字段,不能上传!";

}  // namespace corvane::net::texts
